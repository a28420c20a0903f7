#pragma once
// One SQLite connection with its cache of prepared statements. Values reach SQL only as bound
// parameters; the statement text is always the caller's own constant or generated placeholder list.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/result.hpp"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

namespace platform::db {

struct Options;
class LockGate;

// The busy time-out every connection sets: how long a statement waits for another's lock.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// Binds SQL NULL.
struct Null {};

struct Changes {
  std::int64_t rows = 0;     // rows changed by the statement
  std::int64_t last_id = 0;  // rowid of the last insert on this connection
};

// The current row of a running query; valid only inside the row callback.
class Row {
 public:
  [[nodiscard]] bool IsNull(int col) const;
  [[nodiscard]] std::int64_t Int(int col) const;
  [[nodiscard]] double Real(int col) const;
  // NULL reads as the empty text.
  [[nodiscard]] std::string_view Text(int col) const;
  // NULL reads as no text: one look at the column instead of IsNull and Text.
  [[nodiscard]] std::optional<std::string_view> NullableText(int col) const;
  [[nodiscard]] std::string String(int col) const { return std::string(Text(col)); }

 private:
  friend class Cursor;
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_;
};

class Connection;

// One run of a prepared statement: binds, steps, times it, and resets it when it goes away.
class Cursor {
 public:
  Cursor(Connection& conn, sqlite3_stmt* stmt, bool owned, std::string_view sql);
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor();

  template <class T>
  void Bind(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, Null> || std::is_same_v<V, std::nullopt_t>) {
      BindNull();
    } else if constexpr (IsOptional<V>::value) {
      if (value.has_value()) {
        Bind(*value);
      } else {
        BindNull();
      }
    } else if constexpr (std::is_same_v<V, bool>) {
      BindInt(value ? 1 : 0);
    } else if constexpr (std::is_integral_v<V>) {
      BindInt(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
      BindReal(static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
      BindText(std::string_view(value));
    } else {
      // A range of keys, one parameter each: the statement holds as many placeholders.
      for (const auto& element : value) Bind(element);
    }
  }

  // True while a row is ready, false when the statement is done.
  [[nodiscard]] Result<bool> Step();
  [[nodiscard]] Row row() const { return Row(stmt_); }
  [[nodiscard]] Changes changes() const;

 private:
  template <class>
  struct IsOptional : std::false_type {};
  template <class U>
  struct IsOptional<std::optional<U>> : std::true_type {};

  void BindNull();
  void BindInt(std::int64_t value);
  void BindReal(double value);
  void BindText(std::string_view value);
  void Finish();

  Connection& conn_;
  sqlite3_stmt* stmt_;
  bool owned_;
  bool finished_ = false;
  bool stepped_ = false;
  int next_param_ = 1;
  std::string_view sql_;
  std::chrono::steady_clock::time_point start_;
  sqlite3_mutex* held_;
};

class Connection {
 public:
  // Opens read-write-create in serialized mode, through the gated VFS, and applies the connection
  // settings. Writers on connections that share a gate take turns through it.
  [[nodiscard]] static Result<std::unique_ptr<Connection>> Open(std::shared_ptr<const Options> options,
                                                                std::shared_ptr<LockGate> gate = nullptr);

 private:
  struct Private {};

 public:
  Connection(Private, std::shared_ptr<const Options> options, std::shared_ptr<LockGate> gate);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // A statement that returns no rows (or whose rows are not needed).
  template <class... Args>
  [[nodiscard]] Result<Changes> Exec(std::string_view sql, const Args&... args) {
    KUV_TRY(auto stmt, Prepare(sql));
    Cursor cursor(*this, stmt.stmt, stmt.owned, sql);
    (cursor.Bind(args), ...);
    for (;;) {
      KUV_TRY(auto more, cursor.Step());
      if (!more) return cursor.changes();
    }
  }

  // Calls on_row(const Row&) for each row; gives the number of rows.
  template <class F, class... Args>
  [[nodiscard]] Result<std::size_t> Query(std::string_view sql, F&& on_row, const Args&... args) {
    KUV_TRY(auto stmt, Prepare(sql));
    Cursor cursor(*this, stmt.stmt, stmt.owned, sql);
    (cursor.Bind(args), ...);
    std::size_t rows = 0;
    for (;;) {
      KUV_TRY(auto more, cursor.Step());
      if (!more) {
        if (stmt.rows_seen != nullptr) *stmt.rows_seen = rows;
        return rows;
      }
      on_row(cursor.row());
      ++rows;
    }
  }

  // The rows the last complete run of this text gave on this connection, 0 before the first: a size
  // to reserve for the next run, never a promise.
  [[nodiscard]] std::size_t LastRowCount(std::string_view sql) const {
    auto it = cache_.find(sql);
    return it != cache_.end() ? it->second.rows_seen : 0;
  }

  // Statements without parameters, run once and not cached (schema changes, settings).
  [[nodiscard]] Result<void> Script(std::string_view sql);

  [[nodiscard]] bool InTransaction() const;
  // A warning line on the database's warning sink: the statement text and what went wrong.
  void Warn(std::string_view sql, std::string_view what) const;
  [[nodiscard]] sqlite3* handle() const;
  [[nodiscard]] std::size_t cached_statements() const { return cache_.size(); }

 private:
  friend class Cursor;
  friend class Database;
  friend class Transaction;
  struct Prepared {
    sqlite3_stmt* stmt;
    bool owned;                        // not from the cache: finalized after its run
    std::size_t* rows_seen = nullptr;  // the cache's count for this text
  };
  struct Cached {
    sqlite3_stmt* stmt;
    std::size_t rows_seen = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  [[nodiscard]] Result<Prepared> Prepare(std::string_view sql);
  // Before a statement's first step: a statement that writes takes the writers' turn unless this
  // connection has it; the turn is kept until the connection holds no lock of the file again (the
  // statement's end outside a transaction, the transaction's end inside one).
  void EnterForStatement(sqlite3_stmt* stmt);
  // Before BEGIN IMMEDIATE.
  void EnterForTransaction();
  void LeaveGateIfUnlocked();
  void LeaveGate();
  // Whether this connection must not wait for the turn: it holds a lock of the file, or its thread
  // holds one through another connection, and the writer in the gate may be waiting to see it go.
  [[nodiscard]] bool MayNotWait() const;
  void Finished(std::string_view sql, std::chrono::steady_clock::duration took, const char* error) const;

  std::shared_ptr<const Options> options_;
  std::shared_ptr<LockGate> gate_;
  bool writing_ = false;  // this connection holds the writers' turn
  struct CloseHandle {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, CloseHandle> db_;
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> cache_;
};

}  // namespace platform::db
