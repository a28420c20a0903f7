/*
 * Runs the pool and its connections against a real SQLite file in a temporary directory. The
 * fixture opens the database and gathers its warning lines; each test then borrows a lease and
 * checks what the connection returns, or what the pool holds before and after. Settings, failed
 * opens and reuse come first, then binding, row counts, nested queries and the text of warnings.
 */
#include "platform/db/database.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/testing/temp_dir.hpp"

namespace platform::db {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The warn callback captures this fixture, so a database must not outlive it. The tests keep
// theirs in local variables, which are gone before the fixture is destroyed.
class DatabaseTest : public ::testing::Test {
 protected:
  std::shared_ptr<Database> Open(std::chrono::milliseconds slow = std::chrono::milliseconds(200)) {
    Options options;
    options.path = dir_.File("test.db");
    options.slow_statement = slow;
    options.warn = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      warnings_.emplace_back(line);
    };
    auto db = Database::Open(std::move(options));
    EXPECT_TRUE(db.ok()) << db.error().message;
    // Null after a failed open, which is already recorded as a test failure; a caller can stop
    // there with ASSERT_TRUE.
    return db.ok() ? *db : nullptr;
  }

  // Returns a copy made under the lock, so a test can go through the lines while the callback may
  // still append.
  std::vector<std::string> Warnings() {
    std::lock_guard lock(mu_);
    return warnings_;
  }

  platform::testing::TempDir dir_{"db_test_"};
  std::mutex mu_;
  std::vector<std::string> warnings_;
};

std::string Pragma(Connection& conn, const std::string& name) {
  std::string value;
  auto r = conn.Query("PRAGMA " + name, [&](const Row& row) { value = row.String(0); });
  EXPECT_TRUE(r.ok()) << r.error().message;
  return value;
}

TEST_F(DatabaseTest, EveryConnectionGetsTheSettings) {
  auto db = Open();
  ASSERT_TRUE(db);
  EXPECT_FALSE(db->version().empty());
  // The first connection from the open, and a second one made while the first is borrowed.
  auto first = db->Acquire();
  auto second = db->Acquire();
  ASSERT_TRUE(first.ok() && second.ok());
  // The first star opens the Result, the second the Lease, which gives the Connection whose
  // address is taken.
  for (Connection* conn : {&**first, &**second}) {
    EXPECT_EQ(Pragma(*conn, "busy_timeout"), "5000");
    EXPECT_EQ(Pragma(*conn, "locking_mode"), "normal");
    // SQLite reports this one as a number, where 1 is NORMAL.
    EXPECT_EQ(Pragma(*conn, "synchronous"), "1");
    EXPECT_EQ(Pragma(*conn, "journal_mode"), "delete");
    EXPECT_EQ(Pragma(*conn, "foreign_keys"), "0");
  }
}

TEST_F(DatabaseTest, OpenFailsWhenTheFileCannotBeMade) {
  Options options;
  // SQLite creates a file that is not there but not its directory, and nothing makes "missing".
  options.path = (dir_.path() / "missing" / "test.db").string();
  auto db = Database::Open(std::move(options));
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().message, "unable to open database file");
}

TEST_F(DatabaseTest, FileThatIsNotADatabaseOpensAndFailsAtFirstRead) {
  // The temporary stream closes at the end of this statement, so all 4096 bytes are written before
  // the open. They lack SQLite's header, but asking for the library version reads no page of the
  // file, so only the query on sqlite_master below meets them.
  std::ofstream(dir_.File("test.db")) << std::string(4096, 'x');
  auto db = Open();
  ASSERT_TRUE(db);
  auto conn = db->Acquire();
  ASSERT_TRUE(conn.ok());
  auto r = (*conn)->Query("SELECT count(*) FROM sqlite_master", [](const Row&) {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "file is not a database");
}

TEST_F(DatabaseTest, IdleConnectionsAreReused) {
  auto db = Open();
  ASSERT_TRUE(db);
  Connection* first = nullptr;
  {
    auto lease = db->Acquire();
    ASSERT_TRUE(lease.ok());
    first = &**lease;
    // The only connection is out on loan; the end of this block brings the count back to 1.
    EXPECT_EQ(db->idle_connections(), 0u);
  }
  EXPECT_EQ(db->idle_connections(), 1u);
  auto again = db->Acquire();
  ASSERT_TRUE(again.ok());
  // The pool kept the connection alive in between, so an equal address means the same object and
  // not a new one at a reused address.
  EXPECT_EQ(&**again, first);
}

TEST_F(DatabaseTest, BoundValuesRoundTripAndStatementsAreCached) {
  auto db = Open();
  auto lease = db->Acquire();
  ASSERT_TRUE(lease.ok());
  Connection& conn = **lease;
  // Column v has no declared type, so SQLite converts nothing on insert and typeof reports the
  // type that was bound.
  ASSERT_TRUE(conn.Script("CREATE TABLE t (id integer PRIMARY KEY AUTOINCREMENT, v)").ok());

  struct Case {
    std::string name;
    std::function<Result<Changes>()> insert;
    // Needed beside the text: NULL and empty text both read back as an empty string, and only the
    // type tells them apart.
    std::string type;
    std::string text;
  };
  // Pasted into the SQL, this would close the literal and drop the table. Bound, it is plain data,
  // and the later cases still find the table.
  const std::string hostile = "x'); DROP TABLE t; --";
  const std::vector<Case> cases = {
      {"text", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", hostile); }, "text", hostile},
      {"empty text", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", std::string()); }, "text", ""},
      {"int", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", -7); }, "integer", "-7"},
      {"unsigned", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", std::uint64_t{42}); }, "integer",
       "42"},
      {"real", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", 1.5); }, "real", "1.5"},
      {"null", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", Null{}); }, "null", ""},
      {"empty optional", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", std::optional<int>()); },
       "null", ""},
      {"optional", [&] { return conn.Exec("INSERT INTO t (v) VALUES (?)", std::optional<int>(3)); },
       "integer", "3"},
  };
  // Zero means not taken yet. It is set once the first case has run both the insert and the
  // select, so later cases must leave it unchanged.
  std::size_t cached = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ins = c.insert();
    ASSERT_TRUE(ins.ok()) << ins.error().message;
    EXPECT_EQ(ins->rows, 1);
    std::string type, text;
    auto q = conn.Query(
        "SELECT typeof(v), v FROM t WHERE id = ?",
        [&](const Row& row) {
          type = row.String(0);
          text = row.String(1);
        },
        ins->last_id);
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(*q, 1u);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(text, c.text);
    // Same text, same statement: the cache grows only with the first run of each text.
    if (cached == 0) cached = conn.cached_statements();
    EXPECT_EQ(conn.cached_statements(), cached);
  }
}

TEST_F(DatabaseTest, RangesBindOneParameterEach) {
  auto db = Open();
  auto lease = db->Acquire();
  Connection& conn = **lease;
  ASSERT_TRUE(conn.Script("CREATE TABLE t (id integer PRIMARY KEY)").ok());
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(conn.Exec("INSERT INTO t (id) VALUES (?)", i).ok());
  std::vector<std::uint64_t> keys = {2, 4};
  std::vector<std::int64_t> seen;
  // The range fills the first two placeholders with 2 and 4, and the 5 after it goes to the third,
  // so ids 2, 4 and 5 match out of 1 to 5.
  auto q = conn.Query(
      "SELECT id FROM t WHERE id IN (?,?) OR id = ? ORDER BY id",
      [&](const Row& row) { seen.push_back(row.Int(0)); }, std::span<const std::uint64_t>(keys), 5);
  ASSERT_TRUE(q.ok()) << q.error().message;
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 4, 5}));

  // Too few values are an error here; SQLite alone would read the unbound parameter as NULL and
  // quietly match less.
  auto wrong = conn.Exec("SELECT id FROM t WHERE id IN (?,?)", 1);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message, "statement has 2 parameters, 1 bound");
}

TEST_F(DatabaseTest, NullableTextTellsNullFromEmpty) {
  auto db = Open();
  auto lease = db->Acquire();
  Connection& conn = **lease;
  std::vector<std::optional<std::string>> seen;
  auto q = conn.Query("SELECT NULL, '', 'x', 42", [&](const Row& row) {
    for (int col = 0; col < 4; ++col) {
      auto text = row.NullableText(col);
      seen.push_back(text.has_value() ? std::optional<std::string>(*text) : std::nullopt);
    }
  });
  ASSERT_TRUE(q.ok()) << q.error().message;
  // NULL gives no value, '' gives a value that is empty, and the integer 42 is converted to text.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "", "x", "42"}));
}

TEST_F(DatabaseTest, LastRowCountFollowsTheLastCompleteRun) {
  auto db = Open();
  auto lease = db->Acquire();
  Connection& conn = **lease;
  ASSERT_TRUE(
      conn.Script("CREATE TABLE t (id integer PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3)").ok());
  const char* all = "SELECT id FROM t";
  const char* from = "SELECT id FROM t WHERE id >= ?";
  // A text that has not run yet counts as 0.
  EXPECT_EQ(conn.LastRowCount(all), 0u);
  ASSERT_EQ(*conn.Query(all, [](const Row&) {}), 3u);
  EXPECT_EQ(conn.LastRowCount(all), 3u);
  ASSERT_TRUE(conn.Script("INSERT INTO t VALUES (4), (5)").ok());
  // The table has five rows by now, but the count is what the last run returned, not what a new
  // one would.
  EXPECT_EQ(conn.LastRowCount(all), 3u);
  ASSERT_EQ(*conn.Query(all, [](const Row&) {}), 5u);
  EXPECT_EQ(conn.LastRowCount(all), 5u);
  // Each text counts for itself, whatever its parameters were.
  ASSERT_EQ(*conn.Query(
                from, [](const Row&) {}, 5),
            1u);
  // Of ids 1 to 5 only 5 is >= 5.
  EXPECT_EQ(conn.LastRowCount(from), 1u);
  EXPECT_EQ(conn.LastRowCount(all), 5u);
  // A run that fails leaves the count of the last one that completed.
  auto failed = conn.Query(from, [](const Row&) {});
  // Nothing was bound to the text's one parameter.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(conn.LastRowCount(from), 1u);
}

TEST_F(DatabaseTest, QueryFromARowCallbackRunsTheSameStatementAgain) {
  auto db = Open();
  auto lease = db->Acquire();
  Connection& conn = **lease;
  ASSERT_TRUE(conn.Script("CREATE TABLE t (id integer PRIMARY KEY); INSERT INTO t VALUES (1), (2)").ok());
  const char* sql = "SELECT id FROM t WHERE id >= ?";
  std::size_t inner = 0;
  auto outer = conn.Query(
      sql,
      [&](const Row& row) {
        // The outer run is still on its row when the same text starts again. If both shared one
        // cursor, the inner run would move or reset it and the outer one would lose its place.
        inner += *conn.Query(
            sql, [](const Row&) {}, row.Int(0));
      },
      1);
  ASSERT_TRUE(outer.ok());
  EXPECT_EQ(*outer, 2u);
  // The outer query visits ids 1 and 2: from 1 the inner run finds two rows, from 2 it finds one,
  // 2 + 1 = 3.
  EXPECT_EQ(inner, 3u);
}

TEST_F(DatabaseTest, WarningsNameTheStatementNeverItsValues) {
  const std::string secret = "$2a$10$secrethashvalue";
  struct Case {
    std::string name;
    // With 0 a successful statement is reported as slow too; 200 leaves room for a quick one to
    // pass unreported.
    std::chrono::milliseconds slow;
    std::string sql;
    bool fails;
    std::string expect;  // empty: no warning
  };
  const std::vector<Case> cases = {
      {"fast success", std::chrono::milliseconds(200), "INSERT INTO t (v) VALUES (?)", false, ""},
      {"failure", std::chrono::milliseconds(200), "INSERT INTO t (v) VALUES (?)", true,
       "UNIQUE constraint failed: t.v"},
      {"slow", std::chrono::milliseconds(0), "INSERT INTO t (v) VALUES (?)", false, "slow statement"},
      {"syntax", std::chrono::milliseconds(200), "INSERT INTO t (v) VALUE (?)", true, "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new table holding only the setup row. The database and lease of the round
    // before are already gone, as they are local to the loop body.
    std::filesystem::remove(dir_.File("test.db"));
    auto db = Open(c.slow);
    auto lease = db->Acquire();
    ASSERT_TRUE(
        (*lease)
            ->Script("CREATE TABLE t (v text UNIQUE); INSERT INTO t VALUES ('$2a$10$secrethashvalue')")
            .ok());
    {
      // The setup script may have been reported itself, above all with a limit of 0; only the
      // statement under test should count.
      std::lock_guard lock(mu_);
      warnings_.clear();
    }
    // A case meant to fail binds the value already in the table, which breaks UNIQUE. The syntax
    // case fails whatever is bound.
    auto r = (*lease)->Exec(c.sql, c.fails ? secret : std::string("other"));
    EXPECT_EQ(r.ok(), !c.fails);
    auto lines = Warnings();
    if (c.expect.empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr(c.expect));
    EXPECT_THAT(lines[0], HasSubstr(c.sql));
    // Looks for a piece of the value, so a shortened or partly masked copy in the line would fail
    // as well.
    EXPECT_THAT(lines[0], Not(HasSubstr("secret")));
    EXPECT_THAT(lines[0], Not(HasSubstr("other")));
  }
}

}  // namespace
}  // namespace platform::db
