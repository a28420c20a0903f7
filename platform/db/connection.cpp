#include "platform/db/connection.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

#include "platform/core/line_log.hpp"
#include "platform/db/database.hpp"
#include "platform/db/gated_vfs.hpp"
#include "platform/db/lock_gate.hpp"

namespace platform::db {
namespace {

// Applied to every new connection, in this order.
constexpr std::string_view kSettings[] = {
    "PRAGMA busy_timeout = 5000",  // kBusyTimeout
    "PRAGMA locking_mode = NORMAL",
    "PRAGMA synchronous = NORMAL",
};

void WriteStdout(std::string_view line) { LogLineTo(STDOUT_FILENO, line); }

}  // namespace

bool Row::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Row::Int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Row::Real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string_view Row::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) return {};
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}
std::optional<std::string_view> Row::NullableText(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) {
    // No pointer also means no memory for the conversion; a value there still reads as text.
    if (IsNull(col)) return std::nullopt;
    return std::string_view();
  }
  return std::string_view(reinterpret_cast<const char*>(p),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

Cursor::Cursor(Connection& conn, sqlite3_stmt* stmt, bool owned, std::string_view sql)
    : conn_(conn),
      stmt_(stmt),
      owned_(owned),
      sql_(sql),
      start_(std::chrono::steady_clock::now()),
      held_(sqlite3_db_mutex(conn.handle())) {
  // In serialized mode every bind, step and column read takes the connection's mutex. A connection is
  // leased to one thread at a time, so holding it for the whole run turns those into cheap re-entries.
  sqlite3_mutex_enter(held_);
}

Cursor::~Cursor() {
  Finish();
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  sqlite3_mutex_leave(held_);
  // After the reset: a statement outside a transaction commits and lets go of its locks as it ends.
  conn_.LeaveGateIfUnlocked();
}

void Cursor::Finish() {
  if (finished_) return;
  finished_ = true;
  conn_.Finished(sql_, std::chrono::steady_clock::now() - start_, nullptr);
}

void Cursor::BindNull() { sqlite3_bind_null(stmt_, next_param_++); }
void Cursor::BindInt(std::int64_t value) { sqlite3_bind_int64(stmt_, next_param_++, value); }
void Cursor::BindReal(double value) { sqlite3_bind_double(stmt_, next_param_++, value); }
void Cursor::BindText(std::string_view value) {
  // The value outlives the run: the cursor is reset before the caller's arguments go away.
  sqlite3_bind_text64(stmt_, next_param_++, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
}

Result<bool> Cursor::Step() {
  if (finished_) return false;
  if (next_param_ - 1 != sqlite3_bind_parameter_count(stmt_)) {
    finished_ = true;
    std::string what = "statement has " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                       " parameters, " + std::to_string(next_param_ - 1) + " bound";
    conn_.Finished(sql_, std::chrono::steady_clock::now() - start_, what.c_str());
    return Error(std::move(what));
  }
  if (!stepped_) {
    stepped_ = true;
    conn_.EnterForStatement(stmt_);
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    Finish();
    return false;
  }
  finished_ = true;
  std::string message = sqlite3_errmsg(conn_.handle());
  conn_.Finished(sql_, std::chrono::steady_clock::now() - start_, message.c_str());
  return Error(std::move(message));
}

Changes Cursor::changes() const {
  return Changes{sqlite3_changes(conn_.handle()), sqlite3_last_insert_rowid(conn_.handle())};
}

Connection::Connection(Private, std::shared_ptr<const Options> options, std::shared_ptr<LockGate> gate)
    : options_(std::move(options)), gate_(std::move(gate)) {}

Connection::~Connection() {
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  // Closed first, so the file's locks are gone when the gate says so.
  db_.reset();
  LeaveGate();
}

Result<std::unique_ptr<Connection>> Connection::Open(std::shared_ptr<const Options> options,
                                                     std::shared_ptr<LockGate> gate) {
  // SQLite's memory statistics take one process-wide lock around every allocation it makes, and nothing
  // here reads them; they can be switched off only before the library's first use, so before the gated VFS
  // is registered.
  static const bool statistics_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)statistics_off;
  auto conn = std::make_unique<Connection>(Private{}, options, std::move(gate));
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(options->path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, GatedVfsName());
  conn->db_.reset(db);  // even a failed open gives a handle that must be closed
  if (rc != SQLITE_OK) return Error(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  for (std::string_view setting : kSettings) {
    auto r = conn->Script(setting);
    // A file that is not a database must still open; migration reports it with SQLite's own text.
    if (!r.ok() && sqlite3_errcode(conn->handle()) != SQLITE_NOTADB) return r.error();
  }
  return conn;
}

sqlite3* Connection::handle() const { return db_.get(); }

void Connection::CloseHandle::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

bool Connection::InTransaction() const { return sqlite3_get_autocommit(handle()) == 0; }

void Connection::EnterForStatement(sqlite3_stmt* stmt) {
  if (gate_ == nullptr || writing_ || sqlite3_stmt_readonly(stmt) != 0) return;
  writing_ = gate_->EnterWrite(!MayNotWait());
}

void Connection::EnterForTransaction() {
  if (gate_ != nullptr && !writing_) writing_ = gate_->EnterWrite(!MayNotWait());
}

bool Connection::MayNotWait() const {
  return sqlite3_txn_state(handle(), nullptr) != SQLITE_TXN_NONE || ThreadHoldsFileLock();
}

void Connection::LeaveGateIfUnlocked() {
  if (writing_ && sqlite3_txn_state(handle(), nullptr) == SQLITE_TXN_NONE) LeaveGate();
}

void Connection::LeaveGate() {
  if (std::exchange(writing_, false)) gate_->LeaveWrite();
}

Result<Connection::Prepared> Connection::Prepare(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end() && !sqlite3_stmt_busy(it->second.stmt)) {
    return Prepared{it->second.stmt, false, &it->second.rows_seen};
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &stmt, &tail);
  if (rc != SQLITE_OK) {
    std::string message = sqlite3_errmsg(handle());
    Finished(sql, {}, message.c_str());
    return Error(std::move(message));
  }
  if (stmt == nullptr) {
    Finished(sql, {}, "empty statement");
    return Error("empty statement");
  }
  // A run of the same text already under way (a query issued from a row callback) gets its own.
  if (it != cache_.end()) return Prepared{stmt, true};
  auto added = cache_.emplace(std::string(sql), Cached{stmt}).first;
  return Prepared{stmt, false, &added->second.rows_seen};
}

Result<void> Connection::Script(std::string_view sql) {
  std::string text(sql);
  auto start = std::chrono::steady_clock::now();
  char* error = nullptr;
  int rc = sqlite3_exec(handle(), text.c_str(), nullptr, nullptr, &error);
  auto took = std::chrono::steady_clock::now() - start;
  // A ROLLBACK ends the transaction's turn.
  LeaveGateIfUnlocked();
  if (rc != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(handle());
    sqlite3_free(error);
    Finished(sql, took, message.c_str());
    return Error(std::move(message));
  }
  Finished(sql, took, nullptr);
  return Ok();
}

void Connection::Warn(std::string_view sql, std::string_view what) const {
  std::string line = "db: ";
  line.append(what).append(" | ").append(sql);
  if (options_->warn) {
    options_->warn(line);
  } else {
    WriteStdout(line);
  }
}

void Connection::Finished(std::string_view sql, std::chrono::steady_clock::duration took,
                          const char* error) const {
  if (error == nullptr && took < options_->slow_statement) return;
  char what[64];
  double ms = std::chrono::duration<double, std::milli>(took).count();
  std::string text;
  if (error != nullptr) {
    text = error;
    std::snprintf(what, sizeof what, " [%.3fms]", ms);
  } else {
    text = "slow statement";
    std::snprintf(what, sizeof what, " [%.3fms >= %lldms]", ms,
                  static_cast<long long>(options_->slow_statement.count()));
  }
  text.append(what);
  Warn(sql, text);
}

}  // namespace platform::db
