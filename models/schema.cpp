// The tables, join tables and indexes of the eight records, and their migration.
#include <string>
#include <vector>

#include "models/store_internal.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

// A name and type are copied into the SQL as they stand, so they must be valid SQLite text. An
// empty fill means that no DEFAULT clause is written.
struct ColumnDef {
  std::string_view name;
  std::string_view type;
  // For a column added to a table that has rows: what those rows get instead of NULL.
  std::string_view fill = {};
};

// Constraints are used only when the table is created. Adding one to this list does not change a
// table that already exists.
struct TableDef {
  std::string_view name;
  std::vector<ColumnDef> columns;
  std::vector<std::string_view> constraints;
};

// The name alone decides whether the index is already there, so a changed column or uniqueness
// needs a new name to reach an existing database.
struct IndexDef {
  std::string_view name;
  std::string_view table;
  std::string_view column;
  bool unique;
};

// AUTOINCREMENT keeps SQLite from giving a deleted row's key to a later row. SQLite cannot add a
// primary key column to an existing table, so this type works only at creation.
constexpr std::string_view kKey = "integer PRIMARY KEY AUTOINCREMENT";
constexpr std::string_view kText = "text";
// SQLite refuses to add a NOT NULL column without a non-null default, so every column of this type
// below carries a fill.
constexpr std::string_view kRequiredText = "text NOT NULL";
constexpr std::string_view kInteger = "integer";
constexpr std::string_view kTime = "datetime";

// The order need not follow the references: tasks names task_statuses, which comes later, and
// SQLite accepts a foreign key to a table not yet created. In the four join tables the pair of
// keys is the primary key, so one link cannot be stored twice.
const std::vector<TableDef>& Tables() {
  static const std::vector<TableDef> tables = {
      {"users",
       {{"id", kKey},
        {"email", kRequiredText, "''"},
        {"password", kRequiredText, "''"},
        {"created_at", kTime},
        {"updated_at", kTime}},
       {}},
      {"roles", {{"id", kKey}, {"name", kRequiredText, "''"}, {"description", kText}}, {}},
      {"permissions", {{"id", kKey}, {"code", kRequiredText, "''"}, {"description", kText}}, {}},
      {"services",
       {{"id", kKey},
        {"name", kRequiredText, "''"},
        {"description", kText},
        {"created_by_id", kInteger},
        {"created_at", kTime},
        {"updated_at", kTime}},
       {"CONSTRAINT fk_services_created_by FOREIGN KEY (created_by_id) REFERENCES users(id)"}},
      {"tasks",
       {{"id", kKey},
        {"title", kRequiredText, "''"},
        {"content", kRequiredText, "''"},
        {"service_id", kInteger},
        {"created_by_id", kInteger},
        {"updated_by_id", kInteger},
        {"assignee_id", kInteger},
        {"status_id", kInteger},
        {"due_date", kTime},
        {"priority", kText},
        {"created_at", kTime},
        {"updated_at", kTime}},
       {"CONSTRAINT fk_tasks_created_by FOREIGN KEY (created_by_id) REFERENCES users(id)",
        "CONSTRAINT fk_tasks_updated_by FOREIGN KEY (updated_by_id) REFERENCES users(id)",
        "CONSTRAINT fk_tasks_assignee FOREIGN KEY (assignee_id) REFERENCES users(id)",
        "CONSTRAINT fk_task_statuses_tasks FOREIGN KEY (status_id) REFERENCES task_statuses(id)",
        "CONSTRAINT fk_services_tasks FOREIGN KEY (service_id) REFERENCES services(id)"}},
      {"task_statuses",
       {{"id", kKey},
        {"code", kRequiredText, "''"},
        {"label", kText},
        {"created_at", kTime},
        {"updated_at", kTime}},
       {}},
      {"messages",
       {{"id", kKey},
        {"sender_id", "integer NOT NULL", "0"},
        {"content", kRequiredText, "''"},
        {"sent_at", kTime},
        {"created_at", kTime},
        {"updated_at", kTime}},
       {"CONSTRAINT fk_messages_sender FOREIGN KEY (sender_id) REFERENCES users(id)"}},
      {"notes",
       {{"id", kKey},
        {"title", kRequiredText, "''"},
        {"content", kRequiredText, "''"},
        {"user_id", kInteger},
        {"service_id", kInteger},
        {"created_at", kTime},
        {"updated_at", kTime}},
       {"CONSTRAINT fk_notes_user FOREIGN KEY (user_id) REFERENCES users(id)",
        "CONSTRAINT fk_notes_service FOREIGN KEY (service_id) REFERENCES services(id)"}},
      {"user_roles",
       {{"user_id", kInteger}, {"role_id", kInteger}},
       {"PRIMARY KEY (user_id, role_id)",
        "CONSTRAINT fk_user_roles_user FOREIGN KEY (user_id) REFERENCES users(id)",
        "CONSTRAINT fk_user_roles_role FOREIGN KEY (role_id) REFERENCES roles(id)"}},
      {"role_permissions",
       {{"role_id", kInteger}, {"permission_id", kInteger}},
       {"PRIMARY KEY (role_id, permission_id)",
        "CONSTRAINT fk_role_permissions_role FOREIGN KEY (role_id) REFERENCES roles(id)",
        "CONSTRAINT fk_role_permissions_permission FOREIGN KEY (permission_id) REFERENCES permissions(id)"}},
      {"service_participants",
       {{"service_id", kInteger}, {"user_id", kInteger}},
       {"PRIMARY KEY (service_id, user_id)",
        "CONSTRAINT fk_service_participants_service FOREIGN KEY (service_id) REFERENCES services(id)",
        "CONSTRAINT fk_service_participants_user FOREIGN KEY (user_id) REFERENCES users(id)"}},
      {"message_receivers",
       {{"message_id", kInteger}, {"user_id", kInteger}},
       {"PRIMARY KEY (message_id, user_id)",
        "CONSTRAINT fk_message_receivers_message FOREIGN KEY (message_id) REFERENCES messages(id)",
        "CONSTRAINT fk_message_receivers_user FOREIGN KEY (user_id) REFERENCES users(id)"}},
  };
  return tables;
}

constexpr IndexDef kIndexes[] = {
    {"idx_users_email", "users", "email", true},
    {"idx_roles_name", "roles", "name", true},
    {"idx_permissions_code", "permissions", "code", true},
    {"idx_task_statuses_code", "task_statuses", "code", true},
    {"idx_messages_sender_id", "messages", "sender_id", false},
};

// For role_permissions the text begins "CREATE TABLE role_permissions (role_id integer,
// permission_id integer, PRIMARY KEY (role_id, permission_id), ". Fills are left out, so a new
// table has no defaults and an insert must supply its NOT NULL columns.
std::string CreateTableSql(const TableDef& table) {
  std::string sql = "CREATE TABLE ";
  sql.append(table.name).append(" (");
  bool first = true;
  // Puts a comma before each item but the first. Constraints come as one piece with b empty, which
  // avoids a trailing space.
  auto item = [&](std::string_view a, std::string_view b = {}) {
    if (!first) sql.append(", ");
    first = false;
    sql.append(a);
    if (!b.empty()) sql.append(" ").append(b);
  };
  // SQLite's grammar wants the columns ahead of the table constraints.
  for (const ColumnDef& c : table.columns) item(c.name, c.type);
  for (std::string_view constraint : table.constraints) item(constraint);
  sql.append(")");
  return sql;
}

// Creates a table or adds the columns it lacks. Existing columns are not compared by type, altered
// or dropped, so renaming one in the list adds a new column and leaves the old one with its data.
Result<void> MigrateTable(Connection& conn, const TableDef& table) {
  std::vector<std::string> existing;
  KUV_TRY(conn.Query(
      "SELECT name FROM pragma_table_info(?)", [&](const Row& row) { existing.push_back(row.String(0)); },
      table.name));
  if (existing.empty()) return conn.Script(CreateTableSql(table));
  for (const ColumnDef& c : table.columns) {
    if (std::find(existing.begin(), existing.end(), c.name) != existing.end()) continue;
    std::string sql = "ALTER TABLE ";
    sql.append(table.name).append(" ADD COLUMN ").append(c.name).append(" ").append(c.type);
    // The fill is SQL text, quotes included: a missing email gives "ALTER TABLE users ADD COLUMN
    // email text NOT NULL DEFAULT ''".
    if (!c.fill.empty()) sql.append(" DEFAULT ").append(c.fill);
    KUV_TRY(conn.Script(sql));
  }
  return Ok();
}

// Creates the index unless one of that name exists, for example "CREATE UNIQUE INDEX
// idx_users_email ON users(email)". Creating a unique index fails if the rows already hold
// duplicates.
Result<void> MigrateIndex(Connection& conn, const IndexDef& index) {
  bool found = false;
  KUV_TRY(conn.Query(
      "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", [&](const Row&) { found = true; },
      index.name));
  if (found) return Ok();
  std::string sql = index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  sql.append(index.name).append(" ON ").append(index.table).append("(").append(index.column).append(")");
  return conn.Script(sql);
}

}  // namespace

// Can run at every start: on an up-to-date database each step finds its table, columns or index
// and changes nothing.
Result<void> Store::Migrate() const {
  // Immediate, so that two servers starting on one file do not both add the same column.
  return Transact(platform::db::TxMode::kImmediate, [](const Store& store) -> Result<void> {
    // The lambda captures nothing, so the connection comes from the store it is handed, and the
    // same one serves both loops.
    KUV_TRY(auto use, store.Acquire());
    for (const TableDef& table : Tables()) KUV_TRY(MigrateTable(use.conn(), table));
    // Indexes come last because they need their table and column, which the loop above may just
    // have added.
    for (const IndexDef& index : kIndexes) KUV_TRY(MigrateIndex(use.conn(), index));
    return Ok();
  });
}

}  // namespace models
