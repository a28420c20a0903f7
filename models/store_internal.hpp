#pragma once
// What the record files share: column readers, reads by many keys, join-row upkeep.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

  // Runs fn(Connection&) on the store's bound connection, or on one borrowed for the call.
  template <class F>
  static auto Run(const Store& store, F&& fn) -> std::invoke_result_t<F&, platform::db::Connection&> {
    auto use = store.Acquire();
    if (!use.ok()) return use.error();
    return fn(use->conn());
  }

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

// Times keep their column's text; it is read when the instant is asked for.
inline StoredTime ReadTime(const Row& row, int col) {
  auto text = row.NullableText(col);
  return text.has_value() ? StoredTime::FromColumn(*text) : StoredTime();
}
inline std::optional<StoredTime> ReadOptionalTime(const Row& row, int col) {
  auto text = row.NullableText(col);
  if (!text.has_value()) return std::nullopt;
  return StoredTime::FromColumn(*text);
}
inline Key ReadKey(const Row& row, int col) { return static_cast<Key>(row.Int(col)); }
inline std::optional<Key> ReadOptionalKey(const Row& row, int col) {
  if (row.IsNull(col)) return std::nullopt;
  return static_cast<Key>(row.Int(col));
}

// Keys that lie close together, as the keys a table gives out do: a table indexed by key is then
// smaller than the work of sorting them or of searching them.
[[nodiscard]] inline bool Dense(Key lowest, Key highest, std::size_t count) {
  return highest - lowest <= 8 * count + 64;
}

// Sorts keys and drops repeats.
void SortDistinct(std::vector<Key>& keys);

// Distinct keys in order, zero left out: zero names no row.
template <class Range, class KeyOf>
std::vector<Key> DistinctKeys(const Range& items, KeyOf key_of) {
  std::vector<Key> keys;
  keys.reserve(std::size(items));
  for (const auto& item : items) {
    std::optional<Key> key = key_of(item);
    if (key.has_value() && *key != 0) keys.push_back(*key);
  }
  SortDistinct(keys);
  return keys;
}

inline constexpr std::size_t kKeysPerRead = 500;

// The texts of a read by many keys: prefix + "(?,?,...)", with the placeholder count rounded up to
// a few sizes so that each connection caches only a handful of texts. Built once per read, kept in a
// static at its call site.
class KeyListSql {
 public:
  explicit KeyListSql(std::string_view prefix);
  // The text for `count` keys (1..kKeysPerRead) and its number of placeholders.
  [[nodiscard]] std::string_view Text(std::size_t count, std::size_t& placeholders) const;

 private:
  static constexpr std::size_t kSizes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, kKeysPerRead};
  std::vector<std::string> texts_;
};

// Runs the read over distinct keys, in as few statements as the chunk size allows.
template <class F>
Result<void> QueryByKeys(Connection& conn, const KeyListSql& sql, std::span<const Key> keys, F&& on_row) {
  std::vector<Key> padded;
  for (std::size_t at = 0; at < keys.size(); at += kKeysPerRead) {
    std::size_t n = std::min(kKeysPerRead, keys.size() - at);
    std::size_t placeholders = 0;
    std::string_view text = sql.Text(n, placeholders);
    std::span<const Key> chunk = keys.subspan(at, n);
    if (placeholders != n) {
      // Repeating a key inside IN changes nothing.
      padded.assign(chunk.begin(), chunk.end());
      padded.resize(placeholders, chunk.back());
      chunk = padded;
    }
    KUV_TRY(conn.Query(text, on_row, chunk));
  }
  return Ok();
}

// Rows read by key for a to-one association: each row is decoded once, into the record that every
// record naming its key then shares.
template <class T>
class SharedRows {
 public:
  // keys: those of the read, distinct and sorted.
  explicit SharedRows(std::span<const Key> keys) : keys_(keys.begin(), keys.end()), rows_(keys.size()) {
    if (!keys.empty() && Dense(keys.front(), keys.back(), keys.size())) {
      at_.assign(keys.back() - keys.front() + 1, kNone);
      for (std::size_t i = 0; i < keys.size(); ++i)
        at_[keys[i] - keys.front()] = static_cast<std::uint32_t>(i);
    }
  }

  // The record of key to decode into, made when first asked for; none for a key the read did not ask.
  T* Slot(Key key) {
    const std::size_t at = Index(key);
    if (at == keys_.size()) return nullptr;
    if (rows_[at] == nullptr) rows_[at] = std::make_shared<T>();
    return rows_[at].get();
  }

  // The record read for key; the empty record, or none for an optional association, when no row was.
  void Give(Key key, Shared<T>& to) const { to = Find(key); }
  void Give(std::optional<Key> key, std::shared_ptr<const T>& to) const {
    to = key.has_value() ? Find(*key) : nullptr;
  }

 private:
  [[nodiscard]] std::size_t Index(Key key) const {
    if (!at_.empty()) {
      const Key offset = key - keys_.front();  // wraps for keys below the first
      if (offset >= at_.size() || at_[offset] == kNone) return keys_.size();
      return at_[offset];
    }
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    return it != keys_.end() && *it == key ? static_cast<std::size_t>(it - keys_.begin()) : keys_.size();
  }
  [[nodiscard]] std::shared_ptr<const T> Find(Key key) const {
    const std::size_t at = Index(key);
    return at == keys_.size() ? nullptr : rows_[at];
  }

  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<Key> keys_;
  std::vector<std::shared_ptr<T>> rows_;
  std::vector<std::uint32_t> at_;  // for dense keys: the index of key - first key
};

// Lists read by owner key, for the records that own them. Every record gets its own list, as lists are
// values; the first one to ask takes the read list itself, and later ones (the same role under two
// users, say) copy from it, so a list named once is never copied.
template <class T>
class Related {
 public:
  // The value kept for key, made empty when there is none yet: decoders fill it in place.
  T& Slot(Key key) { return entries_[key].value; }

  // Sets `to` to the value for key, or to the empty value when none was read. The records given
  // values must stay in place while this lives.
  void Give(Key key, T& to) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      to = T();
      return;
    }
    Entry& entry = it->second;
    if (entry.given == nullptr) {
      to = std::move(entry.value);
      entry.given = &to;
    } else if (entry.given != &to) {
      to = *entry.given;
    }
  }

 private:
  struct Entry {
    T value;
    const T* given = nullptr;  // where the value went
  };
  std::unordered_map<Key, Entry> entries_;
};

// The rows of a read by keys, each decoded from column 1 onto the list of its owner (column 0). out may
// hold lists made ready already.
template <class T, class Decode>
Result<void> FetchGrouped(Connection& conn, const KeyListSql& sql, std::span<const Key> owners,
                          Related<std::vector<T>>& out, Decode&& decode) {
  return QueryByKeys(conn, sql, owners,
                     [&](const Row& row) { decode(row, 1, out.Slot(ReadKey(row, 0)).emplace_back()); });
}

// A join table: the owning record's key column, then the related one's.
struct JoinTable {
  std::string_view table;
  std::string_view owner;
  std::string_view related;
};

// One join table's statements; the related side's key is the second parameter.
struct JoinSql {
  explicit JoinSql(const JoinTable& join);
  std::string select;  // related keys of one owner
  std::string insert;  // (owner, related), a pair already there is left alone
  std::string remove;  // (owner, related)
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
  KUV_TRY(fn());
  return tx->Commit();
}

template <class T>
std::vector<T*> Pointers(std::vector<T>& items) {
  std::vector<T*> out;
  out.reserve(items.size());
  for (T& item : items) out.push_back(&item);
  return out;
}

}  // namespace internal
}  // namespace models
