#include "platform/db/lock_gate.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/database.hpp"
#include "platform/db/gated_vfs.hpp"
#include "platform/db/transaction.hpp"
#include "platform/testing/temp_dir.hpp"

namespace platform::db {
namespace {

using namespace std::chrono_literals;

// Spins until done() holds: for a thread that is known to be on its way into a wait.
void Until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

// The gate alone, with a wait far longer than any test: a caller that waited where it must not would hang
// the test instead of passing slowly.
class LockGateTest : public ::testing::Test {
 protected:
  LockGate gate_{std::chrono::hours(1)};
};

TEST_F(LockGateTest, WritersTakeTheTurnInTheOrderTheyCame) {
  ASSERT_TRUE(gate_.EnterWrite(true));
  std::mutex mu;
  std::vector<int> order;
  std::vector<std::thread> writers;
  for (int i = 0; i < 5; ++i) {
    writers.emplace_back([&, i] {
      ASSERT_TRUE(gate_.EnterWrite(true));
      {
        std::lock_guard lock(mu);
        order.push_back(i);
      }
      gate_.LeaveWrite();
    });
    // The next one comes only once this one waits.
    Until([&] { return gate_.state().waiting_writers == static_cast<std::size_t>(i) + 1; });
  }
  gate_.LeaveWrite();
  for (auto& w : writers) w.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(gate_.state().turn_taken);
}

TEST_F(LockGateTest, OneThatMayNotWaitTakesOnlyAFreeTurn) {
  ASSERT_TRUE(gate_.EnterWrite(true));
  EXPECT_FALSE(gate_.EnterWrite(false));
  std::thread queued([&] {
    ASSERT_TRUE(gate_.EnterWrite(true));
    gate_.LeaveWrite();
  });
  Until([&] { return gate_.state().waiting_writers == 1; });
  gate_.LeaveWrite();
  queued.join();
  EXPECT_TRUE(gate_.EnterWrite(false));
  gate_.LeaveWrite();
  EXPECT_FALSE(gate_.state().turn_taken);
}

// A wait that would outlast the gate's time gives up and leaves the decision to SQLite.
TEST(LockGateWaitTest, AWaitGivesUpAfterTheGatesTime) {
  LockGate gate(20ms);
  ASSERT_TRUE(gate.EnterWrite(true));
  EXPECT_FALSE(gate.EnterWrite(true));
  EXPECT_TRUE(gate.state().turn_taken);
  EXPECT_EQ(gate.state().waiting_writers, 0u);
}

// Connections over one file that share a gate whose wait is far longer than any test: a connection that
// waited where it must not would hang the test instead of passing slowly.
class ConnectionGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto options = std::make_shared<Options>();
    options->path = dir_.File("test.db");
    options->warn = [](std::string_view) {};
    options_ = options;
    auto setup = Open();
    ASSERT_TRUE(setup->Script("CREATE TABLE t (v integer UNIQUE)").ok());
  }

  std::unique_ptr<Connection> Open() {
    auto conn = Connection::Open(options_, gate_);
    EXPECT_TRUE(conn.ok());
    return std::move(*conn);
  }
  // No turn left taken and no lock of the file left counted.
  bool GateIdle() {
    const auto locks = LockStateOf(std::filesystem::canonical(options_->path).string());
    return !gate_->state().turn_taken && locks.shared == 0 && locks.committing == 0;
  }
  bool TurnFree() {
    const bool free = gate_->EnterWrite(false);
    if (free) gate_->LeaveWrite();
    return free;
  }

  platform::testing::TempDir dir_{"gate_test_"};
  std::shared_ptr<const Options> options_;
  std::shared_ptr<LockGate> gate_ = std::make_shared<LockGate>(std::chrono::hours(1));
};

TEST_F(ConnectionGateTest, EveryWayAWriteEndsGivesTheTurnBack) {
  auto conn = Open();
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"read", [&] { EXPECT_TRUE(conn->Query("SELECT v FROM t", [](const Row&) {}).ok()); }},
      {"insert", [&] { EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (1)").ok()); }},
      {"failed insert", [&] { EXPECT_FALSE(conn->Exec("INSERT INTO t (v) VALUES (1)").ok()); }},
      {"insert returning",
       [&] {
         EXPECT_TRUE(conn->Query("INSERT INTO t (v) VALUES (2) RETURNING v",
                                 [&](const Row&) { EXPECT_FALSE(TurnFree()) << "while the statement runs"; })
                         .ok());
       }},
      {"immediate commit",
       [&] {
         auto tx = Transaction::Begin(*conn, TxMode::kImmediate);
         ASSERT_TRUE(tx.ok());
         EXPECT_FALSE(TurnFree()) << "inside the transaction";
         EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (3)").ok());
         EXPECT_TRUE(tx->Commit().ok());
       }},
      {"immediate rollback",
       [&] {
         auto tx = Transaction::Begin(*conn, TxMode::kImmediate);
         ASSERT_TRUE(tx.ok());
         EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (4)").ok());
       }},
      {"deferred write after a read",
       [&] {
         auto tx = Transaction::Begin(*conn);
         ASSERT_TRUE(tx.ok());
         EXPECT_TRUE(conn->Query("SELECT v FROM t", [](const Row&) {}).ok());
         EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (5)").ok());
         EXPECT_FALSE(TurnFree()) << "the transaction keeps the turn until it ends";
         EXPECT_TRUE(tx->Commit().ok());
       }},
      {"nested savepoint",
       [&] {
         auto outer = Transaction::Begin(*conn, TxMode::kImmediate);
         ASSERT_TRUE(outer.ok());
         {
           auto inner = Transaction::Begin(*conn);
           ASSERT_TRUE(inner.ok());
           EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (6)").ok());
         }
         EXPECT_FALSE(TurnFree()) << "a savepoint's end leaves the outer transaction's turn";
         EXPECT_TRUE(outer->Commit().ok());
       }},
  };
  for (const auto& [name, run] : cases) {
    run();
    EXPECT_TRUE(GateIdle()) << name;
  }
}

// A transaction that has read holds a read lock, which a writer in the gate may need to see go before it
// can commit: it must not queue behind that writer.
TEST_F(ConnectionGateTest, ATransactionThatHasReadDoesNotWaitForTheTurn) {
  auto conn = Open();
  ASSERT_TRUE(gate_->EnterWrite(true));
  auto tx = Transaction::Begin(*conn);
  ASSERT_TRUE(tx.ok());
  EXPECT_TRUE(conn->Query("SELECT v FROM t", [](const Row&) {}).ok());
  EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (7)").ok());
  EXPECT_TRUE(tx->Commit().ok());
  gate_->LeaveWrite();
}

// So does a connection whose query is still running beside the write, outside a transaction.
TEST_F(ConnectionGateTest, AWriteBesideARunningQueryDoesNotWaitForTheTurn) {
  auto conn = Open();
  ASSERT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (8)").ok());
  ASSERT_TRUE(gate_->EnterWrite(true));
  bool wrote = false;
  EXPECT_TRUE(conn->Query("SELECT v FROM t",
                          [&](const Row&) {
                            if (std::exchange(wrote, true)) return;  // the query may meet the new row too
                            EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (9)").ok());
                          })
                  .ok());
  EXPECT_TRUE(wrote);
  gate_->LeaveWrite();
  EXPECT_TRUE(GateIdle());
}

TEST_F(ConnectionGateTest, ConcurrentWritersAllLand) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto conn = Open();
      for (int i = 0; i < kEach; ++i) {
        const int v = t * kEach + i;
        if (i % 2 == 0) {
          EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (?)", v).ok());
        } else {
          auto tx = Transaction::Begin(*conn, TxMode::kImmediate);
          ASSERT_TRUE(tx.ok());
          EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (?)", v).ok());
          EXPECT_TRUE(tx->Commit().ok());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::int64_t n = 0;
  EXPECT_TRUE(Open()->Query("SELECT count(*) FROM t", [&](const Row& row) { n = row.Int(0); }).ok());
  EXPECT_EQ(n, kThreads * kEach);
  EXPECT_TRUE(GateIdle());
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// SQLite's busy handler is replaced by one that counts its calls and retries: a writer that reaches it
// met a lock of this process in SQLite that the gate should have had it wait for. A reader may still meet
// one now and then: SQLite's own check for a journal left by a crash can take a live writer's journal for
// one (the writer's reserved lock and its journal are not looked at together), and it then asks for the
// exclusive lock, which the gate leaves to SQLite rather than hold the reader's read lock while it waits.
TEST_F(ConnectionGateTest, UnderMixedLoadNothingFailsAndNoWriterMeetsALockInSQLite) {
  constexpr int kRounds = 60;
  struct Load {
    std::string name;
    std::function<Result<void>(Connection&, int)> run;
    bool writes;
  };
  const std::vector<Load> loads = {
      {"read",
       [](Connection& c, int) -> Result<void> {
         KUV_TRY(c.Query("SELECT count(*) FROM t", [](const Row&) {}));
         return Ok();
       },
       false},
      {"read transaction",
       [](Connection& c, int) -> Result<void> {
         KUV_TRY(auto tx, Transaction::Begin(c));
         for (int i = 0; i < 3; ++i) {
           KUV_TRY(c.Query(
               "SELECT v FROM t WHERE v = ?", [](const Row&) {}, i));
         }
         return tx.Commit();
       },
       false},
      {"insert",
       [](Connection& c, int v) -> Result<void> {
         KUV_TRY(c.Exec("INSERT INTO t (v) VALUES (?)", v));
         return Ok();
       },
       true},
      {"insert returning",
       [](Connection& c, int v) -> Result<void> {
         KUV_TRY(c.Query(
             "INSERT INTO t (v) VALUES (?) RETURNING v", [](const Row&) {}, v));
         return Ok();
       },
       true},
      {"write transaction",
       [](Connection& c, int v) -> Result<void> {
         KUV_TRY(auto tx, Transaction::Begin(c));
         KUV_TRY(c.Exec("INSERT INTO t (v) VALUES (?)", v));
         KUV_TRY(c.Query("SELECT count(*) FROM t", [](const Row&) {}));
         return tx.Commit();
       },
       true},
      {"immediate transaction",
       [](Connection& c, int v) -> Result<void> {
         KUV_TRY(auto tx, Transaction::Begin(c, TxMode::kImmediate));
         KUV_TRY(c.Query("SELECT count(*) FROM t", [](const Row&) {}));
         KUV_TRY(c.Exec("INSERT INTO t (v) VALUES (?)", v));
         return tx.Commit();
       },
       true},
  };
  std::vector<std::thread> threads;
  for (std::size_t l = 0; l < loads.size(); ++l) {
    for (int copy = 0; copy < 2; ++copy) {
      threads.emplace_back([&, l, copy] {
        auto conn = Open();
        int met = 0;
        sqlite3_busy_handler(
            conn->handle(),
            [](void* count, int) {
              ++*static_cast<int*>(count);
              std::this_thread::sleep_for(1ms);
              return 1;
            },
            &met);
        for (int i = 0; i < kRounds; ++i) {
          const int v = 1000 * static_cast<int>(l * 2 + static_cast<std::size_t>(copy)) + i;
          auto r = loads[l].run(*conn, v);
          EXPECT_TRUE(r.ok()) << loads[l].name << ": " << r.error().message;
        }
        if (loads[l].writes) {
          EXPECT_EQ(met, 0) << loads[l].name << " met a lock of this process in SQLite";
        }
      });
    }
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(GateIdle());
}

// A thread whose query still runs on one connection reads through another while a writer waits to
// commit: the writer waits for that query, so the second read must not wait for the writer.
TEST_F(ConnectionGateTest, AThreadThatHoldsAReadLockReadsThroughAnotherConnectionDuringACommit) {
  auto first = Open();
  auto second = Open();
  auto writer = Open();
  const std::string path = std::filesystem::canonical(options_->path).string();
  ASSERT_TRUE(first->Exec("INSERT INTO t (v) VALUES (1)").ok());
  std::thread commit;
  bool read = false;
  EXPECT_TRUE(first
                  ->Query("SELECT v FROM t",
                          [&](const Row&) {
                            if (commit.joinable()) return;
                            commit = std::thread(
                                [&] { EXPECT_TRUE(writer->Exec("INSERT INTO t (v) VALUES (2)").ok()); });
                            Until([&] { return LockStateOf(path).committing > 0; });
                            read = second->Query("SELECT count(*) FROM t", [](const Row&) {}).ok();
                          })
                  .ok());
  commit.join();
  EXPECT_TRUE(read);
  EXPECT_TRUE(GateIdle());
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// A lock the gate does not know of (another process's, here a connection on SQLite's own VFS) is left
// to SQLite's busy handler: waited for under the busy time-out, refused at once without one.
TEST_F(ConnectionGateTest, ALockFromOutsideIsLeftToTheBusyTimeOut) {
  auto impatient = Open();
  ASSERT_TRUE(impatient->Script("PRAGMA busy_timeout = 0").ok());
  auto patient = Open();
  sqlite3* outside = nullptr;
  ASSERT_EQ(sqlite3_open(options_->path.c_str(), &outside), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(outside, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto r = impatient->Query("SELECT count(*) FROM t", [](const Row&) {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "database is locked");

  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sqlite3_exec(outside, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  });
  EXPECT_TRUE(patient->Query("SELECT count(*) FROM t", [](const Row&) {}).ok());
  release.join();
  sqlite3_close(outside);
  EXPECT_TRUE(GateIdle());
}

}  // namespace
}  // namespace platform::db
