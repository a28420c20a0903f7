/*
 * Runs a Store against a temporary SQLite database and checks what inserts, saves, deletes,
 * lookups and eager loads leave in the tables and in the records handed to them. The fixture's
 * temp_ adds the starting rows, the store performs the operation under test, and raw SQL on a
 * leased connection inspects join tables and counts directly. Many tests are lists of named cases
 * whose lambdas run in one loop, so a failure carries the case's trace. Leases stay inside small
 * helpers or blocks, which returns the connection to the pool before the store needs it. The last
 * tests count the statements sent, roll back units of work and run threads against one store.
 */
#include "models/store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "models/testing/temp_store.hpp"
#include "platform/db/database.hpp"

namespace models {
namespace {

using platform::db::Row;
using platform::db::TxMode;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// GoogleTest builds a new fixture object for each test, so each has its own temp_ and can count
// whole tables without seeing rows from another test.
class StoreTest : public ::testing::Test {
 protected:
  const Store& store() { return temp_.store(); }

  // Returns the first column of the query's last row. A negative key means that the SQL has no
  // placeholder, so nothing is bound; a key of 0 or more is bound to its one placeholder. The Key
  // values are therefore cast to a signed type by the callers.
  std::int64_t Count(const std::string& sql, std::int64_t key = -1) {
    auto lease = store().database()->Acquire();
    // Starting at -1 separates a query that failed or gave no row from a real count of 0.
    std::int64_t n = -1;
    auto on_row = [&](const Row& row) { n = row.Int(0); };
    auto r = key < 0 ? (*lease)->Query(sql, on_row) : (*lease)->Query(sql, on_row, key);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return n;
  }
  // ASSERT_TRUE needs a function returning void, and when it fails it leaves only this function:
  // the test that called it carries on, already marked as failed.
  void Script(const std::string& sql) {
    auto lease = store().database()->Acquire();
    auto r = (*lease)->Script(sql);
    ASSERT_TRUE(r.ok()) << r.error().message;
  }

  testing::TempStore temp_;
};

// Sorting makes the comparison independent of the order in which rows were read, so an expected
// list must be written in ascending key order. Duplicates are kept: a record loaded twice makes
// the lists differ.
template <class T>
std::vector<Key> Ids(const std::vector<T>& items) {
  std::vector<Key> ids;
  for (const T& item : items) ids.push_back(item.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Each insert has to read the clock once and use that value for every unset time of the record.
// Two separate readings would differ slightly and fail the equality check in the loop.
TEST_F(StoreTest, InsertSetsUnsetTimesOnceToOneInstant) {
  User u = temp_.AddUser("a@example.com");
  struct Case {
    std::string name;
    // The times come from the record in memory after the insert, not from a new read of the row,
    // so this also proves that the insert writes them back to the caller.
    std::function<std::vector<StoredTime>()> insert;  // the record's times after its insert
  };
  const std::vector<Case> cases = {
      {"user",
       [&] {
         // The user already exists because the other cases need its key; this case only hands over
         // the times set when it was added.
         return std::vector{u.created_at, u.updated_at};
       }},
      {"status",
       [&] {
         auto s = temp_.AddStatus("open");
         return std::vector{s.created_at, s.updated_at};
       }},
      {"service",
       [&] {
         auto s = temp_.AddService("svc", u.id);
         return std::vector{s.created_at, s.updated_at};
       }},
      {"task",
       [&] {
         auto t = temp_.AddTask("t", u.id);
         return std::vector{t.created_at, t.updated_at};
       }},
      {"message",
       [&] {
         auto m = temp_.AddMessage(u.id, "hi");
         return std::vector{m.sent_at, m.created_at, m.updated_at};
       }},
      {"note",
       [&] {
         auto n = temp_.AddNote("n", u.id, 1);
         return std::vector{n.created_at, n.updated_at};
       }},
  };
  const std::string zone = Time::Now().zone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto times = c.insert();
    EXPECT_FALSE(times[0].IsZero());
    // The zone name can be checked here because the record has not been through the database. A
    // row read back has its offset but no zone name.
    EXPECT_EQ(times[0].Get().zone, zone);
    for (const StoredTime& t : times) EXPECT_EQ(t, times[0]);
  }
  // A time the caller set is kept.
  Task task;
  // Only created_at is set, an instant shortly after the epoch with an offset of one hour. The
  // insert must keep it and still fill updated_at from the clock, which is why the two differ at
  // the end.
  task.created_at = Time::FromOffset(1000, 5, 3600);
  ASSERT_TRUE(store().InsertTask(task).ok());
  EXPECT_EQ(task.created_at, Time::FromOffset(1000, 5, 3600));
  EXPECT_EQ(store().FindTask(task.id)->created_at, task.created_at);
  EXPECT_NE(task.updated_at, task.created_at);
}

TEST_F(StoreTest, EveryColumnRoundTrips) {
  // The key columns get different values (7, 2, 0, 3, 4), so two columns swapped in the insert or
  // in the read would show up. The empty content and the key 0 check that such values come back as
  // they are and not as missing.
  Task task;
  task.title = "title";
  task.content = "";
  task.service_id = 7;
  task.created_by_id = 2;
  task.updated_by_id = 0;
  task.assignee_id = 3;
  task.status_id = 4;
  // Second 1700000000 is 22:13:20 UTC on 14 November 2023. Five hours west that is 17:13:20, and
  // 120000000 nanoseconds are .12 of a second, which gives the text searched for at the end of the
  // test.
  task.due_date = Time::FromOffset(1700000000, 120000000, -5 * 3600);
  task.priority = "high";
  ASSERT_TRUE(store().InsertTask(task).ok());
  auto back = store().FindTask(task.id);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->title, "title");
  EXPECT_EQ(back->content, "");
  EXPECT_EQ(back->service_id, std::optional<Key>(7));
  EXPECT_EQ(back->created_by_id, 2u);
  EXPECT_EQ(back->updated_by_id, 0u);
  EXPECT_EQ(back->assignee_id, std::optional<Key>(3));
  EXPECT_EQ(back->status_id, 4u);
  EXPECT_EQ(back->due_date, task.due_date);
  EXPECT_EQ(back->priority, "high");
  // Read back with its offset only: same instant, no zone name.
  EXPECT_EQ(back->created_at.Get().seconds, task.created_at.Get().seconds);
  EXPECT_EQ(back->created_at.Get().nanos, task.created_at.Get().nanos);
  EXPECT_EQ(back->created_at.Get().offset_seconds, task.created_at.Get().offset_seconds);
  // Matching the literal text pins the stored format: local time first, fraction without trailing
  // zeros, then the offset. A change of format would break comparisons with rows already stored,
  // even if the store could still read its own new rows.
  EXPECT_EQ(Count("SELECT count(*) FROM tasks WHERE due_date = '2023-11-14 17:13:20.12-05:00'"), 1);
}

TEST_F(StoreTest, InsertWritesEachJoinPairOnce) {
  User u = temp_.AddUser("a@example.com");
  User v = temp_.AddUser("b@example.com");
  Permission p = temp_.AddPermission("task:update");
  // The same permission is listed twice on purpose. The insert must drop the repeat and succeed,
  // leaving one join row.
  Role r = temp_.AddRole("admin", {p, p});
  User w = temp_.AddUser("c@example.com", {r, r});
  // Three entries name two different users, so two join rows are expected. The repeat is not next
  // to its twin, so dropping only adjacent duplicates would not be enough.
  Service s = temp_.AddService("svc", u.id, {u, v, u});
  Message m = temp_.AddMessage(u.id, "hi", {v, v});
  struct Case {
    std::string sql;
    Key owner;
    std::int64_t rows;
  };
  const Case cases[] = {
      {"SELECT count(*) FROM role_permissions WHERE role_id = ?", r.id, 1},
      {"SELECT count(*) FROM user_roles WHERE user_id = ?", w.id, 1},
      {"SELECT count(*) FROM service_participants WHERE service_id = ?", s.id, 2},
      {"SELECT count(*) FROM message_receivers WHERE message_id = ?", m.id, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Count(c.sql, static_cast<std::int64_t>(c.owner)), c.rows);
  }
  // The related records themselves are not written.
  EXPECT_EQ(Count("SELECT count(*) FROM users"), 3);
}

TEST_F(StoreTest, SaveRewritesEveryColumnAndNothingElse) {
  User creator = temp_.AddUser("creator@example.com");
  // The task starts with a status, an assignee and, after the first save, a due date. Clearing
  // them later proves that a save writes empty, zero and NULL values too, and does not skip fields
  // that look unset.
  Task task = temp_.AddTask("before", creator.id, 5, 9);
  task.due_date = Time::FromOffset(1700000000, 0, 0);
  ASSERT_TRUE(store().SaveTask(task).ok());

  auto loaded = store().FindTask(task.id, {TaskAssoc::CreatedBy});
  ASSERT_TRUE(loaded.ok());
  // Taken from the loaded record, not from task, so that both sides of the later comparison have
  // been through the database and lack a zone name.
  const StoredTime created = loaded->created_at;
  loaded->title = "";
  loaded->assignee_id.reset();
  loaded->status_id = 0;
  loaded->due_date.reset();
  loaded->updated_by_id = creator.id;
  User changed = *loaded->created_by;
  changed.email = "changed@example.com";
  loaded->created_by = changed;  // a related record: never written by a save
  ASSERT_TRUE(store().SaveTask(*loaded).ok());
  // A successful save also moves updated_at in the caller's record, so the record matches its row
  // without another read.
  EXPECT_NE(loaded->updated_at, task.updated_at);

  auto back = store().FindTask(task.id);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->title, "");
  EXPECT_EQ(back->assignee_id, std::nullopt);
  EXPECT_EQ(back->status_id, 0u);
  EXPECT_EQ(back->due_date, std::nullopt);
  EXPECT_EQ(back->updated_by_id, creator.id);
  EXPECT_EQ(back->created_at, created);
  EXPECT_EQ(back->updated_at.Get().seconds, loaded->updated_at.Get().seconds);
  EXPECT_EQ(back->updated_at.Get().nanos, loaded->updated_at.Get().nanos);
  // The changed e-mail lived only in the record attached to the task. Had the save followed the
  // association, the user's row would now hold it.
  EXPECT_EQ(store().FindUser(creator.id)->email, "creator@example.com");

  // A message keeps its sending time.
  Message m = temp_.AddMessage(creator.id, "hi");
  auto lm = store().FindMessage(m.id);
  lm->content = "edited";
  ASSERT_TRUE(store().SaveMessage(*lm).ok());
  EXPECT_EQ(store().FindMessage(m.id)->sent_at, lm->sent_at);
  EXPECT_EQ(store().FindMessage(m.id)->content, "edited");
}

// A save is an update and not an insert-or-update: with no row for the key it reports an error,
// leaves updated_at in the record as it was and does not bring the row back.
TEST_F(StoreTest, SaveOfARowThatIsGoneFails) {
  Task task = temp_.AddTask("t", 1);
  ASSERT_EQ(*store().DeleteTask(task.id), 1);
  const StoredTime updated = task.updated_at;
  auto r = store().SaveTask(task);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "record not found");
  EXPECT_EQ(task.updated_at, updated);
  EXPECT_EQ(Count("SELECT count(*) FROM tasks"), 0);
}

TEST_F(StoreTest, ReplacingARelationLeavesExactlyTheListedKeys) {
  User a = temp_.AddUser("a@example.com"), b = temp_.AddUser("b@example.com"),
       c = temp_.AddUser("c@example.com");
  Role r1 = temp_.AddRole("r1"), r2 = temp_.AddRole("r2"), r3 = temp_.AddRole("r3");
  Permission p1 = temp_.AddPermission("p1"), p2 = temp_.AddPermission("p2"), p3 = temp_.AddPermission("p3");
  int made = 0;
  // Gives a new text on each call. Each case makes two owners, and users.email and roles.name are
  // unique, so a fixed text would make the second owner fail. Service names and message texts
  // repeat freely, so those cases use a plain x.
  auto fresh = [&made] { return "x" + std::to_string(++made) + "@example.com"; };

  struct Case {
    std::string name;
    std::function<Key()> make;                        // owner with the first two related keys
    // The owner is read without associations, so its list starts empty and then gets the new keys.
    // For user roles that turns {r1, r2} into {r2, r3}: r1 must go, r2 stay, r3 come in, and the
    // second r3 must not cause a second row.
    std::function<Result<void>(Key, Relation)> save;  // save with the last two (one given twice)
    std::string select;
    std::vector<std::int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"user roles",
       [&] {
         return temp_.AddUser(fresh(), {r1, r2}).id;
       },
       [&](Key id, Relation rel) {
         auto u = *store().FindUser(id);
         u.roles = {r2, r3, r3};
         return store().SaveUser(u, rel);
       },
       "SELECT role_id FROM user_roles WHERE user_id = ? ORDER BY 1",
       {static_cast<std::int64_t>(r2.id), static_cast<std::int64_t>(r3.id)}},
      {"role permissions",
       [&] {
         return temp_.AddRole(fresh(), {p1, p2}).id;
       },
       [&](Key id, Relation rel) {
         auto r = *store().FindRole(id);
         r.permissions = {p2, p3, p3};
         return store().SaveRole(r, rel);
       },
       "SELECT permission_id FROM role_permissions WHERE role_id = ? ORDER BY 1",
       {static_cast<std::int64_t>(p2.id), static_cast<std::int64_t>(p3.id)}},
      {"service participants",
       [&] {
         return temp_.AddService("x", a.id, {a, b}).id;
       },
       [&](Key id, Relation rel) {
         auto s = *store().FindService(id);
         s.participants = {b, c, c};
         return store().SaveService(s, rel);
       },
       "SELECT user_id FROM service_participants WHERE service_id = ? ORDER BY 1",
       {static_cast<std::int64_t>(b.id), static_cast<std::int64_t>(c.id)}},
      {"message receivers",
       [&] {
         return temp_.AddMessage(a.id, "x", {a, b}).id;
       },
       [&](Key id, Relation rel) {
         auto m = *store().FindMessage(id);
         m.receivers = {b, c, c};
         return store().SaveMessage(m, rel);
       },
       "SELECT user_id FROM message_receivers WHERE message_id = ? ORDER BY 1",
       {static_cast<std::int64_t>(b.id), static_cast<std::int64_t>(c.id)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Key owner = c.make();
    // A second owner with the same related keys. If the replacement removed join rows by related
    // key instead of by owner, this one would lose some too.
    Key other = c.make();
    auto rows = [&](Key id) {
      std::vector<std::int64_t> keys;
      // The lease ends when the lambda returns, so the connection is free again for the save that
      // follows.
      auto lease = store().database()->Acquire();
      EXPECT_TRUE((*lease)
                      ->Query(
                          c.select, [&](const Row& r) { keys.push_back(r.Int(0)); }, id)
                      .ok());
      return keys;
    };
    const auto before = rows(owner);
    // With kKeep the record's list is ignored, although it differs from the stored one. This lets
    // a caller save a record that was loaded without its relation and not wipe the join rows.
    ASSERT_TRUE(c.save(owner, Relation::kKeep).ok());
    EXPECT_EQ(rows(owner), before);
    ASSERT_TRUE(c.save(owner, Relation::kReplace).ok());
    EXPECT_EQ(rows(owner), c.expected);
    EXPECT_EQ(rows(other), before);
  }
}

TEST_F(StoreTest, DeleteReportsRowsRemovedAndKeysAreNeverReused) {
  User u = temp_.AddUser("a@example.com");
  Role r = temp_.AddRole("r");
  User holder = temp_.AddUser("holder@example.com", {r});
  Task t = temp_.AddTask("t", u.id);
  struct Case {
    std::string name;
    std::function<Result<int>(Key)> remove;
    Key id;
  };
  // The Add calls inside the braces run while the list is being built, so every record exists
  // before the loop removes the first one. The rows that name the user u can therefore outlive it.
  const std::vector<Case> cases = {
      {"user", [&](Key id) { return store().DeleteUser(id); }, u.id},
      {"role", [&](Key id) { return store().DeleteRole(id); }, r.id},
      {"permission", [&](Key id) { return store().DeletePermission(id); }, temp_.AddPermission("p").id},
      {"service", [&](Key id) { return store().DeleteService(id); }, temp_.AddService("s", u.id).id},
      {"task", [&](Key id) { return store().DeleteTask(id); }, t.id},
      {"status", [&](Key id) { return store().DeleteTaskStatus(id); }, temp_.AddStatus("s").id},
      {"message", [&](Key id) { return store().DeleteMessage(id); }, temp_.AddMessage(u.id, "m").id},
      {"note", [&](Key id) { return store().DeleteNote(id); }, temp_.AddNote("n", u.id, 1).id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = c.remove(c.id);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, 1);
    // Removing a key that has no row is a success with count 0, so a caller who must tell the two
    // apart has to look at the count and not at ok().
    auto second = c.remove(c.id);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, 0);
  }
  // Rows that name a deleted record stay.
  EXPECT_EQ(Count("SELECT count(*) FROM user_roles WHERE user_id = ?", static_cast<std::int64_t>(holder.id)),
            1);
  // The role deleted above was the only one in its table. SQLite's default choice for a rowid is
  // one above the largest in use, which would hand out the same key again and attach the new role
  // to the join row left behind for holder. The name r is free again because its row is gone.
  Role next = temp_.AddRole("r");
  EXPECT_GT(next.id, r.id);
  Task later = temp_.AddTask("later", u.id);
  EXPECT_GT(later.id, t.id);
}

TEST_F(StoreTest, LookupsThatFindNothingSayRecordNotFound) {
  User u = temp_.AddUser("Mixed@Example.com");
  // Drops whatever the setup logged, so the number of warnings below can be compared with the
  // number of cases.
  temp_.ClearWarnings();
  const std::vector<std::pair<std::string, std::function<platform::Error()>>> cases = {
      {"user", [&] { return store().FindUser(999).error(); }},
      {"user key 0", [&] { return store().FindUser(0).error(); }},
      {"user by e-mail in other case", [&] { return store().FindUserByEmail("mixed@example.com").error(); }},
      {"role", [&] { return store().FindRole(999).error(); }},
      {"permission", [&] { return store().FindPermission(999).error(); }},
      {"service", [&] { return store().FindService(999).error(); }},
      {"task", [&] { return store().FindTask(999).error(); }},
      {"status", [&] { return store().FindTaskStatus(999).error(); }},
      {"message", [&] { return store().FindMessage(999).error(); }},
      {"note", [&] { return store().FindNote(999).error(); }},
  };
  for (const auto& [name, find] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find().message, "record not found");
  }
  // One warning per failed lookup: none is silent and none is logged twice. Each warning holds the
  // statement, but the e-mail that was looked up must not appear in it.
  auto warnings = temp_.warnings();
  ASSERT_EQ(warnings.size(), cases.size());
  for (const std::string& w : warnings) {
    EXPECT_THAT(w, HasSubstr("record not found"));
    EXPECT_THAT(w, HasSubstr("SELECT"));
    EXPECT_THAT(w, Not(HasSubstr("mixed@example.com")));
  }
  auto exact = store().FindUserByEmail("Mixed@Example.com");
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->id, u.id);
  // Another case is another address.
  User lower = temp_.AddUser("mixed@example.com");
  EXPECT_EQ(store().FindUserByEmail("mixed@example.com")->id, lower.id);
}

TEST_F(StoreTest, UniqueIndexesRefuseASecondRowWithSQLitesText) {
  temp_.AddUser("a@example.com");
  temp_.AddRole("admin");
  temp_.AddPermission("task:update");
  temp_.AddStatus("open");
  // Each pair holds the exact error text expected and a write that breaks the constraint. SQLite's
  // message must arrive unchanged, since it names the table and column that callers can tell
  // conflicts apart by.
  const std::vector<std::pair<std::string, std::function<Result<void>()>>> cases = {
      {"UNIQUE constraint failed: users.email",
       [&] {
         User u;
         u.email = "a@example.com";
         return store().InsertUser(u);
       }},
      {"UNIQUE constraint failed: roles.name",
       [&] {
         Role r;
         r.name = "admin";
         return store().InsertRole(r);
       }},
      {"UNIQUE constraint failed: permissions.code",
       [&] {
         Permission p;
         p.code = "task:update";
         return store().InsertPermission(p);
       }},
      {"UNIQUE constraint failed: task_statuses.code",
       [&] {
         TaskStatus s;
         s.code = "open";
         return store().InsertTaskStatus(s);
       }},
      {"UNIQUE constraint failed: task_statuses.code",
       [&] {
         // Saves are covered as well as inserts: a valid row is added first and then changed to a
         // code that is already taken, which the update must refuse.
         TaskStatus s = temp_.AddStatus("closed");
         s.code = "open";
         return store().SaveTaskStatus(s);
       }},
      {"UNIQUE constraint failed: users.email",
       [&] {
         User u = temp_.AddUser("b@example.com");
         u.email = "a@example.com";
         return store().SaveUser(u);
       }},
  };
  for (const auto& [text, write] : cases) {
    SCOPED_TRACE(text);
    auto r = write();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, text);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM users WHERE email = 'a@example.com'"), 1);
}

TEST_F(StoreTest, FailedWriteLeavesNothingOfIt) {
  Role r = temp_.AddRole("r");
  // Refuse one join row, after the user row and a first join row have been written.
  Script(
      "CREATE TRIGGER refuse BEFORE INSERT ON user_roles WHEN NEW.role_id = 999 "
      "BEGIN SELECT RAISE(ABORT, 'join row refused'); END");
  Role missing;
  missing.id = 999;
  User u;
  u.email = "a@example.com";
  u.password = "$2a$10$secretsecretsecretsecret";
  // The order matters: r is accepted first and the role with key 999 is refused second, so there
  // is a join row to undo.
  u.roles = {r, missing};
  auto ins = store().InsertUser(u);
  ASSERT_FALSE(ins.ok());
  EXPECT_EQ(ins.error().message, "join row refused");
  // The key must return to 0 as well. A key left behind would name a row that does not exist, and
  // the record would look as if it were stored.
  EXPECT_EQ(u.id, 0u);
  // The record keeps the times it had, as if it had never been handed over.
  EXPECT_TRUE(u.created_at.IsZero());
  EXPECT_TRUE(u.updated_at.IsZero());
  EXPECT_EQ(Count("SELECT count(*) FROM users"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM user_roles"), 0);

  // And a failed replacement keeps the row and the relation as they were.
  User v = temp_.AddUser("v@example.com", {r});
  auto loaded = *store().FindUser(v.id);
  loaded.email = "new@example.com";
  loaded.roles = {missing};
  const StoredTime updated = loaded.updated_at;
  ASSERT_FALSE(store().SaveUser(loaded, Relation::kReplace).ok());
  EXPECT_EQ(loaded.updated_at, updated);
  EXPECT_EQ(store().FindUser(v.id)->email, "v@example.com");
  EXPECT_EQ(Count("SELECT count(*) FROM user_roles WHERE user_id = ?", static_cast<std::int64_t>(v.id)), 1);

  // Failed statements are logged, but the values bound to them must stay out: neither the password
  // hash nor the address may show up in a warning.
  for (const std::string& w : temp_.warnings()) {
    EXPECT_THAT(w, Not(HasSubstr("secret")));
    EXPECT_THAT(w, Not(HasSubstr("a@example.com")));
  }
}

TEST_F(StoreTest, EagerLoadingFillsNamedAssociationsOnly) {
  // Alice is added before Bob and gets the lower key, which the sorted lists {alice, bob} further
  // down depend on.
  User alice = temp_.AddUser("alice@example.com"), bob = temp_.AddUser("bob@example.com");
  TaskStatus open = temp_.AddStatus("open");
  Service svc = temp_.AddService("svc", alice.id, {alice, bob});
  Task full = temp_.AddTask("full", alice.id, open.id, bob.id);
  full.service_id = svc.id;
  full.updated_by_id = bob.id;
  ASSERT_TRUE(store().SaveTask(full).ok());
  Task bare = temp_.AddTask("bare", 0, 0);
  // The keys 777 to 780 have no rows. Loading must treat them like key 0 or NULL and not fail the
  // whole listing.
  Task dangling = temp_.AddTask("dangling", 777, 778, 779);
  dangling.service_id = 780;
  ASSERT_TRUE(store().SaveTask(dangling).ok());

  const Assocs<TaskAssoc> all = {TaskAssoc::CreatedBy, TaskAssoc::UpdatedBy, TaskAssoc::Assignee,
                                 TaskAssoc::Status, TaskAssoc::Service};
  auto tasks = store().ListTasks(all);
  ASSERT_TRUE(tasks.ok());
  ASSERT_EQ(tasks->size(), 3u);
  for (const Task& t : *tasks) {
    SCOPED_TRACE(t.title);
    if (t.id == full.id) {
      EXPECT_EQ(t.created_by->email, "alice@example.com");
      EXPECT_EQ(t.updated_by->email, "bob@example.com");
      // An optional association is a pointer that may be null, so it is checked before use.
      // created_by, updated_by and status can be dereferenced even when nothing was found, because
      // they then give an empty record.
      ASSERT_TRUE(t.assignee != nullptr);
      EXPECT_EQ(t.assignee->email, "bob@example.com");
      EXPECT_EQ(t.status->code, "open");
      ASSERT_TRUE(t.service != nullptr);
      EXPECT_EQ(t.service->name, "svc");
      EXPECT_TRUE(t.service->participants.empty());  // one level only
    } else {
      // Key 0, NULL or a key without a row: the empty record, or none where optional.
      EXPECT_EQ(t.created_by->id, 0u);
      EXPECT_EQ(t.created_by->email, "");
      EXPECT_TRUE(t.created_by->created_at.IsZero());
      EXPECT_EQ(t.updated_by->id, 0u);
      EXPECT_EQ(t.status->id, 0u);
      EXPECT_EQ(t.assignee, nullptr);
      EXPECT_EQ(t.service, nullptr);
    }
  }
  auto plain = store().FindTask(full.id, {TaskAssoc::Status});
  EXPECT_EQ(plain->status->code, "open");
  // The task does have a creator; the association just was not asked for. An empty created_by
  // therefore does not prove that there is none: created_by_id tells that.
  EXPECT_EQ(plain->created_by->id, 0u);
  EXPECT_EQ(plain->assignee, nullptr);

  auto service =
      store().FindService(svc.id, {ServiceAssoc::CreatedBy, ServiceAssoc::Participants, ServiceAssoc::Tasks});
  ASSERT_TRUE(service.ok());
  EXPECT_EQ(service->created_by->email, "alice@example.com");
  EXPECT_EQ(Ids(service->participants), (std::vector<Key>{alice.id, bob.id}));
  EXPECT_EQ(Ids(service->tasks), (std::vector<Key>{full.id}));

  auto status = store().FindTaskStatus(open.id, {TaskStatusAssoc::Tasks});
  EXPECT_EQ(Ids(status->tasks), (std::vector<Key>{full.id}));
  // Tasks loaded through a status come without their own associations, so a chain of relations
  // does not load further by itself.
  EXPECT_EQ(status->tasks[0].created_by->id, 0u);

  Message m = temp_.AddMessage(alice.id, "hi", {bob, alice});
  auto message = store().FindMessage(m.id, {MessageAssoc::Sender, MessageAssoc::Receivers});
  EXPECT_EQ(message->sender->email, "alice@example.com");
  EXPECT_EQ(Ids(message->receivers), (std::vector<Key>{alice.id, bob.id}));

  Note n = temp_.AddNote("n", bob.id, svc.id);
  Note orphan = temp_.AddNote("orphan", 555, 556);
  auto notes = store().ListNotes({NoteAssoc::User, NoteAssoc::Service});
  ASSERT_EQ(notes->size(), 2u);
  for (const Note& note : *notes) {
    if (note.id == n.id) {
      EXPECT_EQ(note.user->email, "bob@example.com");
      EXPECT_EQ(note.service->name, "svc");
    } else {
      // For notes both associations behave like a task's created_by: a key without a row gives an
      // empty record, not a null pointer, and the note itself stays in the listing.
      EXPECT_EQ(note.id, orphan.id);
      EXPECT_EQ(note.user->id, 0u);
      EXPECT_EQ(note.service->id, 0u);
    }
  }
}

TEST_F(StoreTest, NestedLoadingAndJoinRowsToDeletedRecords) {
  Permission p1 = temp_.AddPermission("task:update"), p2 = temp_.AddPermission("task:delete");
  Role admin = temp_.AddRole("admin", {p1, p2}), gone = temp_.AddRole("gone", {p1}),
       reader = temp_.AddRole("reader");
  User u = temp_.AddUser("u@example.com", {admin, gone, reader});
  User v = temp_.AddUser("v@example.com", {admin});
  // Deleting the role and the permission leaves the join rows that name them. The loads below must
  // skip those rows, so u ends with two roles out of three and admin with one permission out of
  // two.
  ASSERT_EQ(*store().DeleteRole(gone.id), 1);
  ASSERT_EQ(*store().DeletePermission(p2.id), 1);

  // RolesPermissions asks for two levels and fills the roles on the way. Plain Roles, used for the
  // listing below, leaves each role's permissions empty.
  auto login = store().FindUserByEmail("u@example.com", {UserAssoc::RolesPermissions});
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(Ids(login->roles), (std::vector<Key>{admin.id, reader.id}));
  for (const Role& r : login->roles) {
    EXPECT_EQ(Ids(r.permissions), r.id == admin.id ? std::vector<Key>{p1.id} : std::vector<Key>{});
  }

  auto users = store().ListUsers({UserAssoc::Roles});
  ASSERT_EQ(users->size(), 2u);
  for (const User& user : *users) {
    EXPECT_EQ(Ids(user.roles),
              user.id == u.id ? (std::vector<Key>{admin.id, reader.id}) : (std::vector<Key>{admin.id}));
    for (const Role& r : user.roles) EXPECT_TRUE(r.permissions.empty());
  }
  EXPECT_EQ(store().FindUser(v.id)->roles.size(), 0u);
  auto roles = store().ListRoles({RoleAssoc::Permissions});
  EXPECT_EQ(roles->size(), 2u);
}

// A related record is read once for all the records that name it; each of them still holds all of it.
TEST_F(StoreTest, ARelatedRecordNamedManyTimesReachesEveryRecordWhole) {
  Permission p = temp_.AddPermission("task:update");
  Role admin = temp_.AddRole("admin", {p});
  User alice = temp_.AddUser("alice-with-a-long-address@example.com", {admin});
  User bob = temp_.AddUser("bob-with-a-long-address@example.com", {admin});
  TaskStatus open = temp_.AddStatus("open");
  Service svc = temp_.AddService("svc", alice.id, {alice});
  for (int i = 0; i < 5; ++i) {
    // Tasks 0, 2 and 4 are assigned to Alice, 1 and 3 to Bob. Both users are named by several
    // tasks, and task 0 names Alice in all three user fields.
    Task t = temp_.AddTask("t" + std::to_string(i), alice.id, open.id, i % 2 == 0 ? alice.id : bob.id);
    t.updated_by_id = alice.id;
    t.service_id = svc.id;
    ASSERT_TRUE(store().SaveTask(t).ok());
  }
  // Times are compared by seconds or nanoseconds and not as a whole, because the expected user
  // still has its zone name while the loaded one does not.
  auto same_user = [](const User& got, const User& want) {
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.email, want.email);
    EXPECT_EQ(got.password, want.password);
    EXPECT_EQ(got.created_at.Get().seconds, want.created_at.Get().seconds);
    EXPECT_EQ(got.updated_at.Get().nanos, want.updated_at.Get().nanos);
  };

  auto tasks = store().ListTasks({TaskAssoc::CreatedBy, TaskAssoc::UpdatedBy, TaskAssoc::Assignee,
                                  TaskAssoc::Status, TaskAssoc::Service});
  ASSERT_TRUE(tasks.ok());
  ASSERT_EQ(tasks->size(), 5u);
  for (std::size_t i = 0; i < tasks->size(); ++i) {
    const Task& t = (*tasks)[i];
    SCOPED_TRACE(t.title);
    same_user(*t.created_by, alice);
    same_user(*t.updated_by, alice);
    ASSERT_TRUE(t.assignee != nullptr);
    same_user(*t.assignee, *t.assignee_id == alice.id ? alice : bob);
    EXPECT_EQ(t.status->code, "open");
    EXPECT_EQ(t.status->label, "open label");
    ASSERT_TRUE(t.service != nullptr);
    EXPECT_EQ(t.service->name, "svc");
    EXPECT_EQ(t.service->created_by_id, alice.id);
  }
  // One record per key, shared by every task that names it, in any role; giving one task another
  // record leaves the others as read.
  EXPECT_EQ((*tasks)[0].created_by.shared(), (*tasks)[1].created_by.shared());
  EXPECT_EQ((*tasks)[0].created_by.shared(), (*tasks)[1].updated_by.shared());
  EXPECT_EQ((*tasks)[0].created_by.shared(), (*tasks)[0].assignee);
  EXPECT_EQ((*tasks)[0].status.shared(), (*tasks)[4].status.shared());
  // Works on a copy, and the assignment to created_by must point that one field to a new record.
  // Writing through the shared record would change the address in the other tasks, and in
  // updated_by of this same task.
  User changed = *(*tasks)[0].created_by;
  changed.email = "changed";
  (*tasks)[0].created_by = changed;
  EXPECT_EQ((*tasks)[1].created_by->email, alice.email);
  EXPECT_EQ((*tasks)[0].updated_by->email, alice.email);

  // Roles shared by users, each with its permissions loaded.
  auto users = store().ListUsers({UserAssoc::RolesPermissions});
  ASSERT_EQ(users->size(), 2u);
  for (const User& u : *users) {
    SCOPED_TRACE(u.email);
    ASSERT_EQ(Ids(u.roles), std::vector<Key>{admin.id});
    EXPECT_EQ(u.roles[0].name, "admin");
    EXPECT_EQ(Ids(u.roles[0].permissions), std::vector<Key>{p.id});
    EXPECT_EQ(u.roles[0].permissions[0].code, "task:update");
  }
  // A status and a service each with their tasks whole.
  auto statuses = store().ListTaskStatuses({TaskStatusAssoc::Tasks});
  ASSERT_EQ(statuses->size(), 1u);
  ASSERT_EQ((*statuses)[0].tasks.size(), 5u);
  for (const Task& t : (*statuses)[0].tasks) {
    EXPECT_EQ(t.content, "content of " + t.title);
    EXPECT_EQ(t.updated_by_id, alice.id);
  }
  EXPECT_EQ(Ids(store().FindService(svc.id, {ServiceAssoc::Tasks})->tasks), Ids((*statuses)[0].tasks));
}

// Listings size themselves from the last run of the same read; the rows are always the table's.
TEST_F(StoreTest, ListingsFollowTheTableAsItGrowsAndShrinks) {
  // Keys grow with each insert, so appending keeps this list sorted and it can be compared with
  // the result of Ids directly.
  std::vector<Key> ids;
  auto list_ids = [&] {
    auto tasks = store().ListTasks();
    EXPECT_TRUE(tasks.ok());
    return Ids(*tasks);
  };
  EXPECT_TRUE(list_ids().empty());
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 7; ++i) ids.push_back(temp_.AddTask("t", 0).id);
    EXPECT_EQ(list_ids(), ids);
  }
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(*store().DeleteTask(ids.back()), 1);
    ids.pop_back();
  }
  // Three rounds of 7 made 21 tasks and 12 were deleted, so 9 are left. The first call follows a
  // run that returned 21 rows and the second follows one that returned 9; a size guess that is too
  // high or exact must not change the result.
  EXPECT_EQ(list_ids(), ids);
  EXPECT_EQ(list_ids(), ids);
}

// The statements the store runs on the (single, reused) pooled connection, in order.
std::vector<std::string> StatementsDuring(const Store& store, const std::function<void()>& fn) {
  std::vector<std::string> texts;
  sqlite3* handle = nullptr;
  {
    // The lease ends with this block so that fn can get the same connection from the pool. The raw
    // handle stays valid because the pool keeps the connection open, but the trace sees only what
    // runs on that one connection, so fn must not use other threads.
    auto lease = store.database()->Acquire();
    handle = (*lease)->handle();
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
          // sqlite3_sql gives the statement with its placeholders and not the bound values, so
          // texts from different keys look the same.
          static_cast<std::vector<std::string>*>(ctx)->emplace_back(
              sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        &texts);
  }
  fn();
  // Tracing must stop before the function returns: SQLite holds the address of texts, and a later
  // statement on this connection would otherwise write to a vector that no longer belongs here.
  sqlite3_trace_v2(handle, 0, nullptr, nullptr);
  return texts;
}

TEST_F(StoreTest, OneReadPerAssociationAndLevelWhateverTheRowCount) {
  std::vector<Role> roles;
  for (int i = 0; i < 3; ++i)
    roles.push_back(temp_.AddRole("r" + std::to_string(i), {temp_.AddPermission("p" + std::to_string(i))}));
  std::vector<User> users;
  for (int i = 0; i < 30; ++i)
    users.push_back(temp_.AddUser("u" + std::to_string(i) + "@example.com", roles));
  TaskStatus status = temp_.AddStatus("open");
  // More distinct keys than one read takes.
  auto seeded = store().Transact(TxMode::kDeferred, [&](const Store& tx) -> Result<void> {
    for (int i = 0; i < 1200; ++i) {
      Task t;
      t.title = "t";
      // The first 30 tasks name real users and the other 1,170 name keys without a row, which
      // makes 1,200 different creator keys. Missing users still have to be looked up, so they
      // count towards the size of the reads.
      t.created_by_id = i < 30 ? users[i].id : 100000 + i;
      t.updated_by_id = users[i % 30].id;
      if (i % 2 == 0) t.assignee_id = users[(i + 1) % 30].id;
      t.status_id = status.id;
      if (auto r = tx.InsertTask(t); !r.ok()) return r;
    }
    return platform::Ok();
  });
  ASSERT_TRUE(seeded.ok());
  struct Case {
    std::string name;
    std::function<void()> read;
    // The number of SELECT statements expected, from the size of the key lists and not from the
    // number of rows returned.
    int statements;
  };
  const std::vector<Case> cases = {
      {"users with roles and permissions",
       [&] { EXPECT_EQ(store().ListUsers({UserAssoc::RolesPermissions})->size(), 30u); }, 3},
      {"tasks with creator and status",
       [&] {
         auto tasks = store().ListTasks({TaskAssoc::CreatedBy, TaskAssoc::Status});
         ASSERT_EQ(tasks->size(), 1200u);
         EXPECT_EQ((*tasks)[0].created_by->email, "u0@example.com");
         EXPECT_EQ((*tasks)[1199].status->code, "open");
       },
       1 + 3 + 1},  // 1,200 creator keys take three reads of 500
      {"tasks with their three users, who share one read",
       [&] {
         // All updaters and assignees are among the 30 users who are creators as well, so the
         // three fields together still name 1,200 different keys. Read as 500, 500 and 200 they
         // take three statements; separate reads for each field would take more.
         auto tasks = store().ListTasks({TaskAssoc::CreatedBy, TaskAssoc::UpdatedBy, TaskAssoc::Assignee});
         ASSERT_EQ(tasks->size(), 1200u);
         EXPECT_EQ((*tasks)[1199].updated_by->email, "u29@example.com");
         EXPECT_EQ((*tasks)[0].assignee->email, "u1@example.com");
       },
       1 + 3},
      {"status with its tasks",
       [&] { EXPECT_EQ(store().FindTaskStatus(status.id, {TaskStatusAssoc::Tasks})->tasks.size(), 1200u); },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> texts = StatementsDuring(store(), c.read);
    // BEGIN and COMMIT are traced too, so the reads are counted by how their text starts, and the
    // total is then checked to be exactly two more.
    const auto reads = std::count_if(texts.begin(), texts.end(),
                                     [](const std::string& t) { return t.starts_with("SELECT"); });
    EXPECT_EQ(reads, c.statements);
    // The levels of one read share one snapshot and one read lock of the file.
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.statements) + 2);
    EXPECT_EQ(texts.front(), "BEGIN");
    EXPECT_EQ(texts.back(), "COMMIT");
  }
}

TEST_F(StoreTest, TransactRunsLoadApplySaveAsOneUnit) {
  User u = temp_.AddUser("a@example.com");
  Task task = temp_.AddTask("", u.id);

  // A failure inside rolls back every write of the unit, the inner ones included.
  auto failed = store().Transact(TxMode::kImmediate, [&](const Store& tx) -> Result<Task> {
    auto t = tx.FindTask(task.id);
    if (!t.ok()) return t.error();
    t->title = "changed";
    if (auto s = tx.SaveTask(*t); !s.ok()) return s.error();
    User dup;
    dup.email = "a@example.com";
    // Wrap puts its text and a colon before the first message, and Transact must pass the combined
    // error on unchanged.
    if (auto i = tx.InsertUser(dup); !i.ok()) return i.error().Wrap("failed to create user");
    return *t;
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "failed to create user: UNIQUE constraint failed: users.email");
  EXPECT_EQ(store().FindTask(task.id)->title, "");

  // Concurrent units never lose an update.
  constexpr int kThreads = 6, kEach = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < kEach; ++k) {
        // Each unit reads the title, adds one letter and writes it back. An immediate transaction
        // takes SQLite's write lock at its start, before the read, so no other writer can slip in
        // between. If two units read the same title, one letter would be lost.
        auto r = store().Transact(TxMode::kImmediate, [&](const Store& tx) -> Result<void> {
          auto t = tx.FindTask(task.id);
          if (!t.ok()) return t.error();
          t->title += "x";
          return tx.SaveTask(*t);
        });
        if (!r.ok()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Six threads with ten units each must leave 60 letters; a shorter title means that an update
  // was overwritten.
  EXPECT_EQ(store().FindTask(task.id)->title, std::string(kThreads * kEach, 'x'));
}

TEST_F(StoreTest, ConcurrentWritersAndReadersLoseNothing) {
  Role r = temp_.AddRole("r");
  constexpr int kWriters = 6, kEach = 15;
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    // The writer number is captured by value, because the loop variable changes while threads are
    // starting. Together with i it makes each address different, so no insert can fail on the
    // unique index and any failure comes from the concurrency.
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        User u;
        u.email = "w" + std::to_string(w) + "-" + std::to_string(i) + "@example.com";
        u.roles = {r};
        if (!store().InsertUser(u).ok()) ++failures;
      }
    });
  }
  std::thread reader([&] {
    // Lists users with their roles for as long as the writers run, so reads of two levels overlap
    // with inserts that write a user and a join row together.
    while (writing) {
      if (!store().ListUsers({UserAssoc::Roles}).ok()) ++failures;
    }
  });
  for (auto& t : threads) t.join();
  // Cleared only after all writers are joined, so reads go on until the last insert, and before
  // reader.join(), which would otherwise wait forever.
  writing = false;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  // Six writers with 15 inserts each make 90 users, and one role for each makes 90 join rows.
  // Fewer join rows than users would mean that an insert was only partly stored.
  EXPECT_EQ(Count("SELECT count(*) FROM users"), kWriters * kEach);
  EXPECT_EQ(Count("SELECT count(*) FROM user_roles"), kWriters * kEach);
}

}  // namespace
}  // namespace models
