/*
 * Checks that connections sharing one WriterGate hold the turn while they write, give it back
 * however the write ends, and do not wait for it while they may hold a read lock. Tests either
 * probe the gate after an action or occupy it themselves to play another writer. The last case
 * runs real writers on several threads and counts their rows.
 */
#include "platform/db/writer_gate.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/database.hpp"
#include "platform/db/transaction.hpp"

namespace platform::db {
namespace {

// Connections over one file that share a gate whose wait is far longer than any test: a connection that
// waited where it must not would hang the test instead of passing slowly.
class WriterGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gate_test_XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so tmpl names the created directory
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto options = std::make_shared<Options>();
    options->path = (dir_ / "test.db").string();
    options->warn = [](std::string_view) {};
    options_ = options;
    // This connection is local to SetUp and closes with it, so each test starts with only the
    // connections it opens.
    auto setup = Open();
    ASSERT_TRUE(setup->Script("CREATE TABLE t (v integer UNIQUE)").ok());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<Connection> Open() {
    auto conn = Connection::Open(options_, gate_);
    EXPECT_TRUE(conn.ok());
    return std::move(*conn);
  }
  // Probes by taking the turn and handing it straight back. Leave is called only after a
  // successful TryEnter, because releasing a binary semaphore that is already free breaks its
  // precondition.
  bool GateFree() {
    const bool free = gate_->TryEnter();
    if (free) gate_->Leave();
    return free;
  }

  std::filesystem::path dir_;
  std::shared_ptr<const Options> options_;
  std::shared_ptr<WriterGate> gate_ = std::make_shared<WriterGate>(std::chrono::hours(1));
};

TEST_F(WriterGateTest, EveryWayAWriteEndsGivesTheTurnBack) {
  auto conn = Open();
  // The cases share one connection and run in order, and the table carries over: "failed insert"
  // fails on the UNIQUE column only because "insert" has stored 1 before it. The other cases use
  // fresh values to avoid that.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"read", [&] { EXPECT_TRUE(conn->Query("SELECT v FROM t", [](const Row&) {}).ok()); }},
      {"insert", [&] { EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (1)").ok()); }},
      {"failed insert", [&] { EXPECT_FALSE(conn->Exec("INSERT INTO t (v) VALUES (1)").ok()); }},
      {"insert returning",
       [&] {
         // With RETURNING an insert delivers rows through Query, so a write can arrive by the read
         // path. The callback runs before the statement has finished, when the turn must still be
         // held.
         EXPECT_TRUE(conn->Query("INSERT INTO t (v) VALUES (2) RETURNING v",
                                 [&](const Row&) { EXPECT_FALSE(GateFree()) << "while the statement runs"; })
                         .ok());
       }},
      {"immediate commit",
       [&] {
         auto tx = Transaction::Begin(*conn, TxMode::kImmediate);
         ASSERT_TRUE(tx.ok());
         EXPECT_FALSE(GateFree()) << "inside the transaction";
         EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (3)").ok());
         EXPECT_TRUE(tx->Commit().ok());
       }},
      {"immediate rollback",
       [&] {
         // tx is left uncommitted, so its destructor at the end of the lambda does the rollback
         // that this case is about.
         auto tx = Transaction::Begin(*conn, TxMode::kImmediate);
         ASSERT_TRUE(tx.ok());
         EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (4)").ok());
       }},
      {"deferred write after a read",
       [&] {
         auto tx = Transaction::Begin(*conn);
         ASSERT_TRUE(tx.ok());
         // The read comes first on purpose: the deferred transaction then holds a read lock when
         // the insert asks for the turn.
         EXPECT_TRUE(conn->Query("SELECT v FROM t", [](const Row&) {}).ok());
         EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (5)").ok());
         EXPECT_FALSE(GateFree()) << "the transaction keeps the turn until it ends";
         EXPECT_TRUE(tx->Commit().ok());
       }},
      {"nested savepoint",
       [&] {
         auto outer = Transaction::Begin(*conn, TxMode::kImmediate);
         ASSERT_TRUE(outer.ok());
         {
           // The inner unit ends uncommitted, which undoes row 6 but must leave the outer
           // transaction and its turn alone.
           auto inner = Transaction::Begin(*conn);
           ASSERT_TRUE(inner.ok());
           EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (6)").ok());
         }
         EXPECT_FALSE(GateFree()) << "a savepoint's end leaves the outer transaction's turn";
         EXPECT_TRUE(outer->Commit().ok());
       }},
  };
  for (const auto& [name, run] : cases) {
    run();
    EXPECT_TRUE(GateFree()) << name;
  }
}

// A transaction that has read holds a read lock, which a writer in the gate may need to see go before it
// can commit: it must not queue behind that writer.
TEST_F(WriterGateTest, ATransactionThatHasReadDoesNotWaitForTheTurn) {
  auto conn = Open();
  // The test takes the turn but writes nothing, so SQLite's own lock stays free and the insert
  // below can succeed without the gate.
  ASSERT_TRUE(gate_->Enter());
  auto tx = Transaction::Begin(*conn);
  ASSERT_TRUE(tx.ok());
  EXPECT_TRUE(conn->Query("SELECT v FROM t", [](const Row&) {}).ok());
  EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (7)").ok());
  EXPECT_TRUE(tx->Commit().ok());
  gate_->Leave();
}

// So does a connection whose query is still running beside the write, outside a transaction.
TEST_F(WriterGateTest, AWriteBesideARunningQueryDoesNotWaitForTheTurn) {
  auto conn = Open();
  ASSERT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (8)").ok());
  ASSERT_TRUE(gate_->Enter());
  bool wrote = false;
  EXPECT_TRUE(conn->Query("SELECT v FROM t", [&](const Row&) {
                    // The exchange sets the flag on the first row, so the insert runs once; a
                    // second insert of 9 would break the UNIQUE constraint.
                    if (std::exchange(wrote, true)) return;  // the query may meet the new row too
                    EXPECT_TRUE(conn->Exec("INSERT INTO t (v) VALUES (9)").ok());
                  }).ok());
  EXPECT_TRUE(wrote);
  gate_->Leave();
  EXPECT_TRUE(GateFree());
}

TEST_F(WriterGateTest, ConcurrentWritersAllLand) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto conn = Open();
      for (int i = 0; i < kEach; ++i) {
        // Each thread has its own block of 25 values, for example t = 2, i = 3 gives 53, so no
        // insert can collide. Even i writes as a single statement and odd i in an immediate
        // transaction, which mixes both ways into the gate.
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
  EXPECT_TRUE(GateFree());
}

}  // namespace
}  // namespace platform::db
