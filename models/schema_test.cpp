/*
 * Checks what Store::Migrate leaves in a database file by reading the schema back from
 * sqlite_master and comparing it as text. The tests cover a new file, a second migration over a
 * filled one, a table short of some columns, and a file that is no database. One helper turns the
 * master table into comparable rows; the other opens a store without migrating it, so the test
 * decides when Migrate runs. Statements are compared character for character, so a change of
 * spacing or column order in the schema text fails here just as a change of meaning does.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "models/store.hpp"
#include "models/testing/temp_store.hpp"
#include "platform/db/database.hpp"

namespace models {
namespace {

using platform::db::Row;

// One object of sqlite_master. The defaulted equality covers type, name and statement, which lets
// whole vectors be compared in one expectation.
struct SchemaRow {
  std::string type, name, sql;
  friend bool operator==(const SchemaRow&, const SchemaRow&) = default;
};
// gtest finds this by argument-dependent lookup and prints rows with it when a comparison fails;
// otherwise it would show their raw bytes.
std::ostream& operator<<(std::ostream& os, const SchemaRow& r) {
  return os << r.type << " " << r.name << ": " << r.sql;
}

// The ORDER BY makes two results comparable as vectors whatever order the objects were created in.
// Indexes come first, since "index" sorts before "table".
std::vector<SchemaRow> Schema(const Store& store) {
  auto lease = store.database()->Acquire();
  std::vector<SchemaRow> rows;
  auto r =
      (*lease)->Query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name", [&](const Row& row) {
        // SQLite keeps a NULL statement for the indexes it makes itself; the expectations below
        // count on String giving empty text for it.
        rows.push_back({row.String(0), row.String(1), row.String(2)});
      });
  // The message is streamed only when the expectation fails, so error() is not asked of an ok
  // result.
  EXPECT_TRUE(r.ok()) << r.error().message;
  return rows;
}

// Leaves the schema as it finds it: a caller that needs the tables must call Migrate itself.
Store OpenAt(const std::string& path) {
  platform::db::Options options;
  options.path = path;
  options.warn = [](std::string_view) {};
  auto db = platform::db::Database::Open(std::move(options));
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so work only
  // in functions returning void.
  EXPECT_TRUE(db.ok()) << db.error().message;
  return Store(*db);
}

TEST(SchemaTest, NewFileGetsEveryTableAndIndex) {
  testing::TempStore temp;
  // Listed in the order Schema gives. The sqlite_autoindex entries belong to the four tables with
  // a two-column primary key; an integer PRIMARY KEY is the rowid itself and needs no index.
  // sqlite_sequence is the table SQLite adds for AUTOINCREMENT.
  const std::vector<SchemaRow> expected = {
      {"index", "idx_messages_sender_id", "CREATE INDEX idx_messages_sender_id ON messages(sender_id)"},
      {"index", "idx_permissions_code", "CREATE UNIQUE INDEX idx_permissions_code ON permissions(code)"},
      {"index", "idx_roles_name", "CREATE UNIQUE INDEX idx_roles_name ON roles(name)"},
      {"index", "idx_task_statuses_code",
       "CREATE UNIQUE INDEX idx_task_statuses_code ON task_statuses(code)"},
      {"index", "idx_users_email", "CREATE UNIQUE INDEX idx_users_email ON users(email)"},
      {"index", "sqlite_autoindex_message_receivers_1", ""},
      {"index", "sqlite_autoindex_role_permissions_1", ""},
      {"index", "sqlite_autoindex_service_participants_1", ""},
      {"index", "sqlite_autoindex_user_roles_1", ""},
      {"table", "message_receivers",
       "CREATE TABLE message_receivers (message_id integer, user_id integer, PRIMARY KEY (message_id, "
       "user_id), "
       "CONSTRAINT fk_message_receivers_message FOREIGN KEY (message_id) REFERENCES messages(id), "
       "CONSTRAINT fk_message_receivers_user FOREIGN KEY (user_id) REFERENCES users(id))"},
      {"table", "messages",
       "CREATE TABLE messages (id integer PRIMARY KEY AUTOINCREMENT, sender_id integer NOT NULL, content "
       "text NOT "
       "NULL, sent_at datetime, created_at datetime, updated_at datetime, CONSTRAINT fk_messages_sender "
       "FOREIGN "
       "KEY (sender_id) REFERENCES users(id))"},
      {"table", "notes",
       "CREATE TABLE notes (id integer PRIMARY KEY AUTOINCREMENT, title text NOT NULL, content text NOT "
       "NULL, "
       "user_id integer, service_id integer, created_at datetime, updated_at datetime, CONSTRAINT "
       "fk_notes_user "
       "FOREIGN KEY (user_id) REFERENCES users(id), CONSTRAINT fk_notes_service FOREIGN KEY (service_id) "
       "REFERENCES services(id))"},
      {"table", "permissions",
       "CREATE TABLE permissions (id integer PRIMARY KEY AUTOINCREMENT, code text NOT NULL, description "
       "text)"},
      {"table", "role_permissions",
       "CREATE TABLE role_permissions (role_id integer, permission_id integer, PRIMARY KEY (role_id, "
       "permission_id), CONSTRAINT fk_role_permissions_role FOREIGN KEY (role_id) REFERENCES roles(id), "
       "CONSTRAINT fk_role_permissions_permission FOREIGN KEY (permission_id) REFERENCES permissions(id))"},
      {"table", "roles",
       "CREATE TABLE roles (id integer PRIMARY KEY AUTOINCREMENT, name text NOT NULL, description text)"},
      {"table", "service_participants",
       "CREATE TABLE service_participants (service_id integer, user_id integer, PRIMARY KEY (service_id, "
       "user_id), CONSTRAINT fk_service_participants_service FOREIGN KEY (service_id) REFERENCES "
       "services(id), "
       "CONSTRAINT fk_service_participants_user FOREIGN KEY (user_id) REFERENCES users(id))"},
      {"table", "services",
       "CREATE TABLE services (id integer PRIMARY KEY AUTOINCREMENT, name text NOT NULL, description text, "
       "created_by_id integer, created_at datetime, updated_at datetime, CONSTRAINT fk_services_created_by "
       "FOREIGN KEY (created_by_id) REFERENCES users(id))"},
      {"table", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
      {"table", "task_statuses",
       "CREATE TABLE task_statuses (id integer PRIMARY KEY AUTOINCREMENT, code text NOT NULL, label text, "
       "created_at datetime, updated_at datetime)"},
      {"table", "tasks",
       "CREATE TABLE tasks (id integer PRIMARY KEY AUTOINCREMENT, title text NOT NULL, content text NOT "
       "NULL, "
       "service_id integer, created_by_id integer, updated_by_id integer, assignee_id integer, status_id "
       "integer, due_date datetime, priority text, created_at datetime, updated_at datetime, CONSTRAINT "
       "fk_tasks_created_by FOREIGN KEY (created_by_id) REFERENCES users(id), CONSTRAINT fk_tasks_updated_by "
       "FOREIGN KEY (updated_by_id) REFERENCES users(id), CONSTRAINT fk_tasks_assignee FOREIGN KEY "
       "(assignee_id) REFERENCES users(id), CONSTRAINT fk_task_statuses_tasks FOREIGN KEY (status_id) "
       "REFERENCES task_statuses(id), CONSTRAINT fk_services_tasks FOREIGN KEY (service_id) REFERENCES "
       "services(id))"},
      {"table", "user_roles",
       "CREATE TABLE user_roles (user_id integer, role_id integer, PRIMARY KEY (user_id, role_id), "
       "CONSTRAINT "
       "fk_user_roles_user FOREIGN KEY (user_id) REFERENCES users(id), CONSTRAINT fk_user_roles_role FOREIGN "
       "KEY (role_id) REFERENCES roles(id))"},
      {"table", "users",
       "CREATE TABLE users (id integer PRIMARY KEY AUTOINCREMENT, email text NOT NULL, password text NOT "
       "NULL, "
       "created_at datetime, updated_at datetime)"},
  };
  // Comparing the whole list also catches a table or index too many, not just a missing or altered
  // one.
  EXPECT_EQ(Schema(temp.store()), expected);
}

TEST(SchemaTest, SecondMigrationKeepsRowsAndChangesNothing) {
  testing::TempStore temp;
  User user = temp.AddUser("a@example.com");
  temp.AddTask("first", user.id);
  auto before = Schema(temp.store());
  // Held to the end of the test, so both version reads use this connection while the second store
  // works through a database object of its own.
  auto lease = temp.store().database()->Acquire();
  // SQLite raises schema_version with each schema change, so it reveals a table dropped and made
  // again with the same text, which comparing statements would miss.
  auto version = [&] {
    std::int64_t v = -1;
    EXPECT_TRUE((*lease)->Query("PRAGMA schema_version", [&](const Row& r) { v = r.Int(0); }).ok());
    return v;
  };
  std::int64_t schema_version = version();
  // Binary mode keeps newline translation from altering the bytes.
  auto bytes = [&] {
    std::ifstream in(temp.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Taken after the rows are written and before the second store opens, so that a later difference
  // comes from opening or migrating.
  const std::string file = bytes();

  Store again = OpenAt(temp.path());
  ASSERT_TRUE(again.Migrate().ok());
  // The checks grow stricter: same statements, then no schema change at all, then not one byte of
  // the file different.
  EXPECT_EQ(Schema(again), before);
  EXPECT_EQ(version(), schema_version);
  EXPECT_EQ(bytes(), file);
  auto users = again.ListUsers();
  ASSERT_TRUE(users.ok());
  // Must stop the test on a mismatch, as the next line indexes the first user.
  ASSERT_EQ(users->size(), 1u);
  EXPECT_EQ((*users)[0].email, "a@example.com");
  EXPECT_EQ(again.ListTasks()->size(), 1u);
}

TEST(SchemaTest, OlderTableGetsItsMissingColumnsAndIndexes) {
  testing::TempStore scratch;  // only for its directory
  std::string path = scratch.dir() + "/older.db";
  Store store = OpenAt(path);
  {
    // The enclosing block ends this lease, so the connection is given back before Migrate runs.
    auto lease = store.database()->Acquire();
    // This users table lacks password, updated_at and the email index. It already holds a row, so
    // the migration has to give existing data a value for each added column.
    ASSERT_TRUE(
        (*lease)
            ->Script(
                "CREATE TABLE users (id integer PRIMARY KEY AUTOINCREMENT, email text NOT NULL, "
                "created_at datetime);"
                "INSERT INTO users (email, created_at) VALUES ('old@example.com', '2020-05-06 07:08:09')")
            .ok());
  }
  auto r = store.Migrate();
  ASSERT_TRUE(r.ok()) << r.error().message;

  auto schema = Schema(store);
  auto users =
      std::find_if(schema.begin(), schema.end(), [](const SchemaRow& s) { return s.name == "users"; });
  // Guards the dereference of the iterator below.
  ASSERT_NE(users, schema.end());
  // SQLite appends added columns, so password follows created_at here instead of standing where a
  // new file puts it. A NOT NULL column can be added only with a non-null default, hence the
  // DEFAULT clause that a new file's table does not have.
  EXPECT_EQ(
      users->sql,
      "CREATE TABLE users (id integer PRIMARY KEY AUTOINCREMENT, email text NOT NULL, created_at datetime, "
      "password text NOT NULL DEFAULT '', updated_at datetime)");
  // Only the name is looked for; the first test pins the statement.
  EXPECT_TRUE(std::any_of(schema.begin(), schema.end(),
                          [](const SchemaRow& s) { return s.name == "idx_users_email"; }));

  auto user = store.FindUserByEmail("old@example.com");
  ASSERT_TRUE(user.ok()) << user.error().message;
  EXPECT_EQ(user->password, "");
  // The stored text names no zone and is expected to be read as UTC: 18388 days of 86400 seconds
  // plus 25689 seconds for 07:08:09 make 1588748889.
  EXPECT_EQ(user->created_at, platform::Time::FromOffset(1588748889, 0, 0));
  // The old row has no value in the added column, which must come back as the zero time and not as
  // an error.
  EXPECT_TRUE(user->updated_at.IsZero());
  // The added column takes part in writes like any other.
  user->password = "hash";
  ASSERT_TRUE(store.SaveUser(*user).ok());
  // Read back through a new lookup, since the local record would hold the new value even if
  // nothing had been written.
  EXPECT_EQ(store.FindUser(user->id)->password, "hash");
}

TEST(SchemaTest, FileThatIsNotADatabaseFailsMigration) {
  testing::TempStore scratch;
  std::string path = scratch.dir() + "/garbage.db";
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the store opens the path. A run of one letter lacks the header text that starts an SQLite
  // file.
  std::ofstream(path) << std::string(8192, 'g');
  // Opening is expected to succeed even so: SQLite does not check the header until something reads
  // the file, and the failure belongs to Migrate.
  Store store = OpenAt(path);
  auto r = store.Migrate();
  ASSERT_FALSE(r.ok());
  // This is SQLite's own wording, so the test also shows that the message is passed on unchanged.
  EXPECT_EQ(r.error().message, "file is not a database");
}

}  // namespace
}  // namespace models
