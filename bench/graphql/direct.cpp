/*
 * Answers the benchmark's requests straight from SQLite and writes the JSON by hand. The listings
 * read the tasks first, gather their user and status keys, fetch each related row once with an IN
 * query, and only then write the answer. Statements are compiled once per SQL text and kept in the
 * Direct object, without a lock, so each thread needs a Direct of its own. The benchmark compares
 * both task listings with the server's answer as whole strings, so field order, spacing and
 * escaping must match it exactly.
 */
#include "bench/graphql/direct.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/core/escape.hpp"

namespace bench {
namespace {

struct TaskRow {
  int64_t id = 0;
  std::string title, content;
  int64_t created_by = 0, updated_by = 0, status = 0;
  std::optional<int64_t> assignee;
  std::string due_date, priority, created_at, updated_at;
};

struct UserRow {
  std::string email, password, created_at, updated_at;
};

// A NULL column gives an empty string. The text is fetched before its length because that call may
// convert the value, and the byte count must describe the converted text; using the count also
// keeps embedded zero bytes.
std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* p = sqlite3_column_text(s, col);
  return p != nullptr ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, col))
                      : std::string();
}

// A JSON string, escaped as the server escapes it.
void AppendString(std::string& out, std::string_view text) {
  platform::AppendQuoted(out, text, platform::escapes::kJson);
}

// For statements that give no rows, such as BEGIN and COMMIT: a row counts as a failure here and
// throws. The reset lets the cached statement run again.
void Step(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_reset(s);
}

// Writes one placeholder per key: 3 gives "(?,?,?)" after the prefix, and 0 gives "()", which
// SQLite accepts as an empty list. Each key count makes a different SQL text and so takes its own
// entry in the statement cache.
std::string InList(const std::string& prefix, size_t n) {
  std::string sql = prefix + "(";
  for (size_t i = 0; i < n; ++i) sql += i == 0 ? "?" : ",?";
  return sql + ")";
}

// Keys go to placeholders 1 to n, so s must come from InList with the same count. Column 0 must be
// the key; decode reads the rest of the row. A key with no row is absent from the map, so callers
// must check for it.
template <class Row, class Decode>
std::unordered_map<int64_t, Row> ByKeys(sqlite3_stmt* s, const std::vector<int64_t>& keys, Decode decode) {
  for (size_t i = 0; i < keys.size(); ++i) sqlite3_bind_int64(s, static_cast<int>(i + 1), keys[i]);
  std::unordered_map<int64_t, Row> out;
  while (sqlite3_step(s) == SQLITE_ROW) out.emplace(sqlite3_column_int64(s, 0), decode(s));
  sqlite3_reset(s);
  return out;
}

// unique drops only adjacent repeats, so the sort must come first: {3, 1, 3} becomes {1, 3}.
std::vector<int64_t> Distinct(std::vector<int64_t> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// The column numbers follow the order in kTaskColumns, so the two must change together. A NULL
// number reads as 0 and NULL text as empty; only assignee keeps NULL apart, as an empty optional.
TaskRow DecodeTask(sqlite3_stmt* s) {
  TaskRow t;
  t.id = sqlite3_column_int64(s, 0);
  t.title = Text(s, 1);
  t.content = Text(s, 2);
  t.created_by = sqlite3_column_int64(s, 3);
  t.updated_by = sqlite3_column_int64(s, 4);
  if (sqlite3_column_type(s, 5) != SQLITE_NULL) t.assignee = sqlite3_column_int64(s, 5);
  t.status = sqlite3_column_int64(s, 6);
  t.due_date = Text(s, 7);
  t.priority = Text(s, 8);
  t.created_at = Text(s, 9);
  t.updated_at = Text(s, 10);
  return t;
}

UserRow DecodeUser(sqlite3_stmt* s) { return {Text(s, 1), Text(s, 2), Text(s, 3), Text(s, 4)}; }

// The records of TaskRecords, shaped like the API's: identifiers as decimal text, times kept as the
// column's text (no time field is asked for), related records shared by pointer.
struct Stamp {
  char data[40];
  unsigned char size = 0;
};

// Copies the text into the record without a heap allocation. NULL, or text longer than the 40
// bytes, leaves size at 0, so data may be read only up to size.
Stamp StampAt(sqlite3_stmt* s, int col) {
  Stamp stamp;
  const unsigned char* p = sqlite3_column_text(s, col);
  const auto n = static_cast<size_t>(sqlite3_column_bytes(s, col));
  if (p != nullptr && n <= sizeof stamp.data) {
    std::memcpy(stamp.data, p, n);
    stamp.size = static_cast<unsigned char>(n);
  }
  return stamp;
}

// The longest int64_t, -9223372036854775808, takes 20 characters, so the buffer is large enough
// and to_chars cannot fail.
std::string Decimal(int64_t key) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, key).ptr);
}

struct UserRecord {
  std::string id = "0", email, password;
  Stamp created_at, updated_at;
};

struct StatusRecord {
  std::string id = "0", code, label;
  Stamp created_at, updated_at;
};

// The pointers own nothing: they lead into the maps built in TaskRecords or to its fallback user,
// so they must not be followed once those maps are gone.
struct TaskRecord {
  std::string id, title, content;
  std::optional<int64_t> service_id;
  std::string created_by_id;
  const UserRecord* created_by = nullptr;
  std::string updated_by_id;
  const UserRecord* updated_by = nullptr;
  std::optional<std::string> assignee_id;
  const UserRecord* assignee = nullptr;
  std::optional<std::string> status_id;
  const StatusRecord* status = nullptr;
  std::optional<Stamp> due_date;
  std::string priority;
  Stamp created_at, updated_at;
};

// Users and statuses read by key lists, kept by key; both rows are a key, two texts and two times.
template <class Row>
void ReadRelated(sqlite3_stmt* s, const std::vector<int64_t>& keys, std::string Row::*first,
                 std::string Row::*second, std::unordered_map<int64_t, Row>& out) {
  for (size_t i = 0; i < keys.size(); ++i) sqlite3_bind_int64(s, static_cast<int>(i + 1), keys[i]);
  out.reserve(keys.size());
  while (sqlite3_step(s) == SQLITE_ROW) {
    const int64_t key = sqlite3_column_int64(s, 0);
    // The row is built in place in the map, whose elements keep their addresses even when it
    // rehashes, so the pointers Find gives out stay valid.
    Row& row = out[key];
    row.id = Decimal(key);
    row.*first = Text(s, 1);
    row.*second = Text(s, 2);
    row.created_at = StampAt(s, 3);
    row.updated_at = StampAt(s, 4);
  }
  sqlite3_reset(s);
}

template <class Row>
const Row* Find(const std::unordered_map<int64_t, Row>& rows, int64_t key) {
  auto it = rows.find(key);
  return it != rows.end() ? &it->second : nullptr;
}

// service_id at column 3 moves each later column up by one against kTaskColumns, so DecodeTask
// cannot read these rows.
constexpr const char* kAllTaskColumns =
    "SELECT id, title, content, service_id, created_by_id, updated_by_id, assignee_id, status_id, due_date, "
    "priority, created_at, updated_at FROM tasks";

constexpr const char* kTaskColumns =
    "SELECT id, title, content, created_by_id, updated_by_id, assignee_id, status_id, due_date, priority, "
    "created_at, updated_at FROM tasks";
constexpr const char* kUsersIn = "SELECT id, email, password, created_at, updated_at FROM users WHERE id IN ";
constexpr const char* kStatusesIn =
    "SELECT id, code, label, created_at, updated_at FROM task_statuses WHERE id IN ";

}  // namespace

Direct::Direct(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("cannot open " + path);
  }
  // The server has the same file open, so a lock it holds is waited for, up to 5 s, before a call
  // fails as busy.
  sqlite3_exec(db_, "PRAGMA busy_timeout = 5000; PRAGMA locking_mode = NORMAL; PRAGMA synchronous = NORMAL",
               nullptr, nullptr, nullptr);
}

Direct::~Direct() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto& [sql, s] : statements_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

// A cached statement comes back with the bindings it last had, so callers must bind its
// placeholders anew and reset it when done. The Direct object owns it; callers must not finalize
// it.
sqlite3_stmt* Direct::Prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_));
  statements_.emplace(sql, s);
  return s;
}

std::string Direct::TaskList() {
  sqlite3_stmt* list = Prepare(kTaskColumns);
  std::vector<TaskRow> tasks;
  while (sqlite3_step(list) == SQLITE_ROW) tasks.push_back(DecodeTask(list));
  sqlite3_reset(list);

  std::vector<int64_t> user_keys, status_keys;
  for (const TaskRow& t : tasks) {
    user_keys.push_back(t.created_by);
    user_keys.push_back(t.updated_by);
    if (t.assignee) user_keys.push_back(*t.assignee);
    status_keys.push_back(t.status);
  }
  // A task adds up to three user keys, so 1,000 tasks over 10 users can gather 3,000 keys, which
  // shrink here to at most 10 placeholders.
  user_keys = Distinct(std::move(user_keys));
  status_keys = Distinct(std::move(status_keys));
  auto users = ByKeys<UserRow>(Prepare(InList(kUsersIn, user_keys.size())), user_keys, DecodeUser);
  auto statuses = ByKeys<std::string>(Prepare(InList(kStatusesIn, status_keys.size())), status_keys,
                                      [](sqlite3_stmt* s) { return Text(s, 1); });

  std::string out = R"({"data":{"tasks":[)";
  out.reserve(tasks.size() * 96);
  for (size_t i = 0; i < tasks.size(); ++i) {
    const TaskRow& t = tasks[i];
    if (i != 0) out += ',';
    out += R"({"id":")" + std::to_string(t.id) + R"(","title":)";
    AppendString(out, t.title);
    out += R"(,"createdBy":{"email":)";
    auto user = users.find(t.created_by);
    // A creator with no user row gives an empty email, whereas a missing status is written as null
    // below.
    AppendString(out, user != users.end() ? user->second.email : std::string());
    out += R"(},"status":)";
    auto status = statuses.find(t.status);
    if (status == statuses.end()) {
      out += "null";
    } else {
      out += R"({"code":)";
      AppendString(out, status->second);
      out += '}';
    }
    out += '}';
  }
  return out + "]}}";
}

std::string Direct::TaskRecords() {
  // Holds a task's raw keys at the same index as its record, which keeps them only as text. The
  // first pass fills both vectors; the second turns keys into pointers, once the maps are
  // complete.
  struct Row {
    int64_t created_by = 0, updated_by = 0, status = 0;
    std::optional<int64_t> assignee;
  };
  sqlite3_stmt* list = Prepare(kAllTaskColumns);
  std::vector<TaskRecord> tasks;
  std::vector<Row> keys;
  tasks.reserve(last_task_count_);
  keys.reserve(last_task_count_);
  std::vector<int64_t> user_keys, status_keys;
  while (sqlite3_step(list) == SQLITE_ROW) {
    TaskRecord& t = tasks.emplace_back();
    Row& k = keys.emplace_back();
    t.id = Decimal(sqlite3_column_int64(list, 0));
    t.title = Text(list, 1);
    t.content = Text(list, 2);
    if (sqlite3_column_type(list, 3) != SQLITE_NULL) t.service_id = sqlite3_column_int64(list, 3);
    k.created_by = sqlite3_column_int64(list, 4);
    k.updated_by = sqlite3_column_int64(list, 5);
    if (sqlite3_column_type(list, 6) != SQLITE_NULL) k.assignee = sqlite3_column_int64(list, 6);
    k.status = sqlite3_column_int64(list, 7);
    if (sqlite3_column_type(list, 8) != SQLITE_NULL) t.due_date = StampAt(list, 8);
    t.priority = Text(list, 9);
    t.created_at = StampAt(list, 10);
    t.updated_at = StampAt(list, 11);
    t.created_by_id = Decimal(k.created_by);
    t.updated_by_id = Decimal(k.updated_by);
    user_keys.push_back(k.created_by);
    user_keys.push_back(k.updated_by);
    if (k.assignee) user_keys.push_back(*k.assignee);
    status_keys.push_back(k.status);
  }
  sqlite3_reset(list);
  last_task_count_ = tasks.size();

  user_keys = Distinct(std::move(user_keys));
  status_keys = Distinct(std::move(status_keys));
  std::unordered_map<int64_t, UserRecord> users;
  std::unordered_map<int64_t, StatusRecord> statuses;
  if (!user_keys.empty()) {
    ReadRelated(Prepare(InList(kUsersIn, user_keys.size())), user_keys, &UserRecord::email,
                &UserRecord::password, users);
  }
  if (!status_keys.empty()) {
    ReadRelated(Prepare(InList(kStatusesIn, status_keys.size())), status_keys, &StatusRecord::code,
                &StatusRecord::label, statuses);
  }
  // Stands in for a creator or updater whose row is missing, so those two pointers are never null
  // when the answer is written: the email is then empty, as in TaskList.
  static const UserRecord kNoUser{};
  for (size_t i = 0; i < tasks.size(); ++i) {
    TaskRecord& t = tasks[i];
    const Row& k = keys[i];
    const UserRecord* creator = Find(users, k.created_by);
    const UserRecord* updater = Find(users, k.updated_by);
    t.created_by = creator != nullptr ? creator : &kNoUser;
    t.updated_by = updater != nullptr ? updater : &kNoUser;
    // An assignee or status whose row is missing leaves both its pointer and its identifier empty.
    if (k.assignee) {
      t.assignee = Find(users, *k.assignee);
      if (t.assignee != nullptr) t.assignee_id = Decimal(*k.assignee);
    }
    t.status = Find(statuses, k.status);
    if (t.status != nullptr) t.status_id = Decimal(k.status);
  }

  std::string out = R"({"data":{"tasks":[)";
  out.reserve(tasks.size() * 96);
  for (size_t i = 0; i < tasks.size(); ++i) {
    const TaskRecord& t = tasks[i];
    if (i != 0) out += ',';
    out += R"({"id":)";
    AppendString(out, t.id);
    out += R"(,"title":)";
    AppendString(out, t.title);
    out += R"(,"createdBy":{"email":)";
    AppendString(out, t.created_by->email);
    out += R"(},"status":)";
    if (t.status == nullptr) {
      out += "null";
    } else {
      out += R"({"code":)";
      AppendString(out, t.status->code);
      out += '}';
    }
    out += '}';
  }
  return out + "]}}";
}

std::string Direct::UserIds() {
  sqlite3_stmt* s = Prepare("SELECT id FROM users");
  std::string out = R"({"data":{"users":[)";
  bool first = true;
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (!first) out += ',';
    first = false;
    out += R"({"id":")" + std::to_string(sqlite3_column_int64(s, 0)) + "\"}";
  }
  sqlite3_reset(s);
  return out + "]}}";
}

std::string Direct::CreateTask(int64_t creator) {
  sqlite3_stmt* begin = Prepare("BEGIN");
  sqlite3_stmt* insert = Prepare(
      "INSERT INTO tasks (title, content, service_id, created_by_id, updated_by_id, assignee_id, status_id, "
      "due_date, priority, created_at, updated_at) VALUES (?, ?, NULL, ?, 0, NULL, 0, NULL, ?, ?, ?) "
      "RETURNING id");
  // The transaction's three statements are compiled before BEGIN runs, so an SQL error in one
  // cannot leave a transaction open.
  sqlite3_stmt* commit = Prepare("COMMIT");
  Step(db_, begin);
  sqlite3_bind_text(insert, 1, "t", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, "c", -1, SQLITE_STATIC);
  sqlite3_bind_int64(insert, 3, creator);
  sqlite3_bind_text(insert, 4, "p", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 5, "2024-05-01 12:00:00+00:00", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 6, "2024-05-01 12:00:00+00:00", -1, SQLITE_STATIC);
  // RETURNING makes the insert yield a row with the new id. The id must be read before the reset,
  // and the reset must come before COMMIT, which fails while a writing statement is still active.
  if (sqlite3_step(insert) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
  const int64_t id = sqlite3_column_int64(insert, 0);
  sqlite3_reset(insert);
  Step(db_, commit);

  sqlite3_stmt* find = Prepare(std::string(kTaskColumns) + " WHERE id = ?");
  sqlite3_bind_int64(find, 1, id);
  if (sqlite3_step(find) != SQLITE_ROW) throw std::runtime_error("the new task is not there");
  TaskRow t = DecodeTask(find);
  sqlite3_reset(find);
  // A single key takes the same path as the listings, so repeated creates reuse one cached
  // statement with one placeholder.
  std::vector<int64_t> keys = {t.created_by};
  auto users = ByKeys<UserRow>(Prepare(InList(kUsersIn, keys.size())), keys, DecodeUser);
  std::string out = R"({"data":{"createTask":{"id":")" + std::to_string(t.id) + R"(","createdBy":{"email":)";
  AppendString(out, users.count(t.created_by) != 0 ? users[t.created_by].email : std::string());
  return out + "}}}}";
}

}  // namespace bench
