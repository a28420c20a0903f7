#pragma once
// What the record files share: column lists and decoders, reads by many keys, join-row upkeep.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/store.hpp"
#include "models/time_text.hpp"
#include "platform/db/database.hpp"
#include "platform/db/transaction.hpp"

namespace models {

class Store::Use {
 public:
  explicit Use(platform::db::Connection& bound) : conn_(&bound) {}
  explicit Use(platform::db::Lease lease) : lease_(std::move(lease)), conn_(&**lease_) {}
  [[nodiscard]] platform::db::Connection& conn() const { return *conn_; }

 private:
  std::optional<platform::db::Lease> lease_;
  platform::db::Connection* conn_;
};

namespace internal {

using platform::Error;
using platform::Ok;
using platform::db::Connection;
using platform::db::Row;

inline constexpr std::string_view kNotFound = "record not found";

inline Time ReadTime(const Row& row, int col) {
  return row.IsNull(col) ? Time() : ParseStoredTime(row.Text(col));
}
inline std::optional<Time> ReadOptionalTime(const Row& row, int col) {
  if (row.IsNull(col)) return std::nullopt;
  return ParseStoredTime(row.Text(col));
}
inline Key ReadKey(const Row& row, int col) { return static_cast<Key>(row.Int(col)); }
inline std::optional<Key> ReadOptionalKey(const Row& row, int col) {
  if (row.IsNull(col)) return std::nullopt;
  return static_cast<Key>(row.Int(col));
}

// Column lists under the table aliases u and t, and decoders that read from column `first` on.
extern const std::string_view kUserColumns;
extern const std::string_view kTaskColumns;
User DecodeUser(const Row& row, int first);
Role DecodeRole(const Row& row, int first);
Permission DecodePermission(const Row& row, int first);
Service DecodeService(const Row& row, int first);
Task DecodeTask(const Row& row, int first);
TaskStatus DecodeTaskStatus(const Row& row, int first);

// Distinct keys, zero left out: zero names no row.
template <class Range, class KeyOf>
std::vector<Key> DistinctKeys(const Range& items, KeyOf key_of) {
  std::vector<Key> keys;
  for (const auto& item : items) {
    std::optional<Key> key = key_of(item);
    if (key.has_value() && *key != 0) keys.push_back(*key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// The SQL for a read by many keys: prefix + "(?,?,...)", with the placeholder count rounded up
// to a few sizes so that each connection caches only a handful of texts.
std::string KeyListSql(std::string_view prefix, std::size_t count, std::size_t& placeholders);
inline constexpr std::size_t kKeysPerRead = 500;

// Runs prefix + "(...)" over distinct keys, in as few reads as the chunk size allows.
template <class F>
Result<void> QueryByKeys(Connection& conn, std::string_view prefix, std::span<const Key> keys, F&& on_row) {
  std::vector<Key> chunk;
  for (std::size_t at = 0; at < keys.size(); at += kKeysPerRead) {
    std::size_t n = std::min(kKeysPerRead, keys.size() - at);
    std::size_t placeholders = 0;
    std::string sql = KeyListSql(prefix, n, placeholders);
    chunk.assign(keys.begin() + at, keys.begin() + at + n);
    // Repeating a key inside IN changes nothing.
    chunk.resize(placeholders, chunk.back());
    auto r = conn.Query(sql, on_row, std::span<const Key>(chunk));
    if (!r.ok()) return r.error();
  }
  return Ok();
}

// Rows of a table by key, grouped by key.
template <class T>
using ByKey = std::unordered_map<Key, T>;
Result<ByKey<User>> FetchUsers(Connection& conn, std::span<const Key> keys);
Result<ByKey<Service>> FetchServices(Connection& conn, std::span<const Key> keys);
Result<ByKey<TaskStatus>> FetchTaskStatuses(Connection& conn, std::span<const Key> keys);
// Tasks whose column (service_id or status_id) holds one of the keys.
Result<std::vector<Task>> FetchTasksBy(Connection& conn, std::string_view column, std::span<const Key> keys);

// Many-to-many: users of join rows (participants, receivers), keyed by the owning record.
Result<ByKey<std::vector<User>>> FetchJoinedUsers(Connection& conn, std::string_view join_table,
                                                  std::string_view owner_column, std::span<const Key> owners);

// One join table's statements; the related side's key is the second parameter.
struct JoinSql {
  std::string_view select;  // related keys of one owner
  std::string_view insert;  // (owner, related), a pair already there is left alone
  std::string_view remove;  // (owner, related)
};
Result<void> InsertJoinRows(Connection& conn, const JoinSql& sql, Key owner, std::span<const Key> related);
Result<void> ReplaceJoinRows(Connection& conn, const JoinSql& sql, Key owner, std::span<const Key> related);

template <class T>
std::vector<Key> KeysOf(const std::vector<T>& related) {
  std::vector<Key> keys;
  keys.reserve(related.size());
  for (const T& r : related) keys.push_back(r.id);
  return keys;
}

// A write of several statements: all of it or nothing.
template <class F>
Result<void> WriteUnit(Connection& conn, F&& fn) {
  auto tx = platform::db::Transaction::Begin(conn);
  if (!tx.ok()) return tx.error();
  Result<void> r = fn();
  if (!r.ok()) return r;
  return tx->Commit();
}

// One row by key; "record not found" (and a warning) when there is none.
template <class T, class Decode>
Result<T> FindOne(Connection& conn, std::string_view sql, Key id, Decode decode) {
  std::optional<T> found;
  if (id != 0) {
    auto r = conn.Query(
        sql, [&](const Row& row) { found.emplace(decode(row, 0)); }, id);
    if (!r.ok()) return r.error();
  }
  if (!found.has_value()) {
    conn.Warn(sql, kNotFound);
    return Error(std::string(kNotFound));
  }
  return std::move(*found);
}

template <class T, class Decode>
Result<std::vector<T>> ListAll(Connection& conn, std::string_view sql, Decode decode) {
  std::vector<T> rows;
  auto r = conn.Query(sql, [&](const Row& row) { rows.push_back(decode(row, 0)); });
  if (!r.ok()) return r.error();
  return rows;
}

Result<int> DeleteByKey(Connection& conn, std::string_view sql, Key id);

// An update of one row by key; a row that is gone is "record not found", not a silent success.
template <class... Args>
Result<void> UpdateOne(Connection& conn, std::string_view sql, const Args&... args) {
  auto r = conn.Exec(sql, args...);
  if (!r.ok()) return r.error();
  if (r->rows == 0) {
    conn.Warn(sql, kNotFound);
    return Error(std::string(kNotFound));
  }
  return Ok();
}

// Association loaders over records already read (one read per association and level).
Result<void> LoadUsers(Connection& conn, std::span<User* const> users, Assocs<UserAssoc> load);
Result<void> LoadRoles(Connection& conn, std::span<Role* const> roles, Assocs<RoleAssoc> load);

template <class T>
std::vector<T*> Pointers(std::vector<T>& items) {
  std::vector<T*> out;
  out.reserve(items.size());
  for (T& item : items) out.push_back(&item);
  return out;
}

// Sets the times an insert gives: unset ones become now, all the same instant.
inline void StampInsert(Time& created, Time& updated, const Time& now) {
  if (created.IsZero()) created = now;
  if (updated.IsZero()) updated = now;
}

}  // namespace internal
}  // namespace models
