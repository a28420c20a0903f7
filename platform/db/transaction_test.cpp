/*
 * Runs transactions against a real SQLite file in a temporary directory, on connections leased
 * from one Database. The cases check what survives a commit, a scope exit and a nested unit, when
 * the write lock is taken, and that writers on several threads do not fail each other. Rows are
 * inserted through the same lease that began the transaction, since the transaction belongs to
 * that connection.
 */
#include "platform/db/transaction.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

#include "platform/db/database.hpp"
#include "platform/testing/temp_dir.hpp"

namespace platform::db {
namespace {

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options;
    options.path = dir_.File("test.db");
    options.warn = [](std::string_view) {};
    auto db = Database::Open(std::move(options));
    ASSERT_TRUE(db.ok());
    db_ = *db;
    auto lease = db_->Acquire();
    ASSERT_TRUE((*lease)->Script("CREATE TABLE t (v integer)").ok());
  }
  void TearDown() override { db_.reset(); }

  // Acquires a lease of its own, so a test that still holds one is counted from outside its
  // connection.
  std::int64_t Count() {
    auto lease = db_->Acquire();
    // Starting at -1 keeps a query that delivered no row from looking like an empty table.
    std::int64_t n = -1;
    EXPECT_TRUE((*lease)->Query("SELECT count(*) FROM t", [&](const Row& row) { n = row.Int(0); }).ok());
    return n;
  }

  platform::testing::TempDir dir_{"tx_test_"};
  std::shared_ptr<Database> db_;
};

TEST_F(TransactionTest, CommitKeepsAndEndWithoutCommitRollsBack) {
  auto lease = db_->Acquire();
  {
    auto tx = Transaction::Begin(**lease);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE((*lease)->Exec("INSERT INTO t VALUES (1)").ok());
    ASSERT_TRUE(tx->Commit().ok());
  }
  {
    auto tx = Transaction::Begin(**lease);
    ASSERT_TRUE(tx.ok());
    // No Commit follows: leaving the block destroys tx, whose destructor rolls row 2 back, so the
    // count below stays 1.
    ASSERT_TRUE((*lease)->Exec("INSERT INTO t VALUES (2)").ok());
  }
  EXPECT_FALSE((*lease)->InTransaction());
  EXPECT_EQ(Count(), 1);
}

TEST_F(TransactionTest, ImmediateTakesTheWriteLockAtOnce) {
  struct Case {
    TxMode mode;
    int state;
  };
  // A plain BEGIN takes no lock until a statement needs one, hence SQLITE_TXN_NONE. At the end of
  // each pass tx is destroyed before lease, so the rollback still has its connection.
  for (Case c : {Case{TxMode::kDeferred, SQLITE_TXN_NONE}, Case{TxMode::kImmediate, SQLITE_TXN_WRITE}}) {
    auto lease = db_->Acquire();
    auto tx = Transaction::Begin(**lease, c.mode);
    ASSERT_TRUE(tx.ok());
    EXPECT_EQ(sqlite3_txn_state((*lease)->handle(), "main"), c.state);
  }
}

TEST_F(TransactionTest, InnerUnitIsASavepoint) {
  auto lease = db_->Acquire();
  auto outer = Transaction::Begin(**lease, TxMode::kImmediate);
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE((*lease)->Exec("INSERT INTO t VALUES (1)").ok());
  {
    auto inner = Transaction::Begin(**lease);
    ASSERT_TRUE(inner.ok());
    EXPECT_TRUE(inner->nested());
    ASSERT_TRUE((*lease)->Exec("INSERT INTO t VALUES (2)").ok());
  }
  {
    auto inner = Transaction::Begin(**lease);
    ASSERT_TRUE((*lease)->Exec("INSERT INTO t VALUES (3)").ok());
    ASSERT_TRUE(inner->Commit().ok());
  }
  EXPECT_TRUE((*lease)->InTransaction());
  ASSERT_TRUE(outer->Commit().ok());
  std::vector<std::int64_t> values;
  ASSERT_TRUE(
      (*lease)->Query("SELECT v FROM t ORDER BY v", [&](const Row& r) { values.push_back(r.Int(0)); }).ok());
  // Row 2 went with the uncommitted inner unit; row 3 was released into the outer one and
  // committed with row 1.
  EXPECT_EQ(values, (std::vector<std::int64_t>{1, 3}));
}

TEST_F(TransactionTest, ConnectionReturnedInsideATransactionIsRolledBack) {
  {
    auto lease = db_->Acquire();
    // A raw BEGIN has no Transaction object to end it, so the rollback must come from handing the
    // lease back.
    ASSERT_TRUE((*lease)->Exec("BEGIN").ok());
    ASSERT_TRUE((*lease)->Exec("INSERT INTO t VALUES (1)").ok());
  }
  auto lease = db_->Acquire();
  EXPECT_FALSE((*lease)->InTransaction());
  EXPECT_EQ(Count(), 0);
}

TEST_F(TransactionTest, ConcurrentWritersWaitForTheLock) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto lease = db_->Acquire();
        if (!lease.ok()) {
          ++failures;
          continue;
        }
        auto tx = Transaction::Begin(**lease, TxMode::kImmediate);
        // The chain stops at the first failing step, so one attempt adds at most one failure.
        // Values run from 0 to 7 * 25 + 24 = 199, which makes 200 rows.
        if (!tx.ok() || !(*lease)->Exec("INSERT INTO t VALUES (?)", t * kEach + i).ok() || !tx->Commit().ok())
          ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Count(), kThreads * kEach);
}

}  // namespace
}  // namespace platform::db
