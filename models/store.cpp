// The store's connections and transactions, and what every record shares: statement texts made from a
// table's description, join-row upkeep and the ordering of keys.
#include "models/store.hpp"

#include "models/table.hpp"

namespace models {

using platform::db::Connection;
using platform::db::Transaction;

Store::Store(std::shared_ptr<platform::db::Database> db) : db_(std::move(db)) {}

// A bound store has to reuse its connection, as another one would work outside the open
// transaction and miss its uncommitted writes. Otherwise the lease moves into the Use and lasts as
// long as it does.
Result<Store::Use> Store::Acquire() const {
  if (bound_ != nullptr) return Use(*bound_);
  auto lease = db_->Acquire();
  if (!lease.ok()) return lease.error();
  return Use(std::move(*lease));
}

// The order of the locals matters: tx is destroyed before use, so an unfinished transaction ends
// while its connection is still held.
Result<void> Store::RunTransaction(platform::db::TxMode mode, Result<void> (*fn)(void*, Store&),
                                   void* arg) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  auto tx = Transaction::Begin(conn, mode);
  if (!tx.ok()) return tx.error();
  // Calls through this store reach conn and so join the transaction. It holds a plain pointer, so
  // fn must not keep a copy of the store after returning.
  Store bound(db_, &conn);
  // An error leaves before Commit, and the transaction is rolled back.
  KUV_TRY(fn(arg, bound));
  return tx->Commit();
}

namespace internal {

KeyListSql::KeyListSql(std::string_view prefix) {
  texts_.reserve(std::size(kSizes));
  for (std::size_t size : kSizes) {
    std::string& text = texts_.emplace_back();
    // The list takes size marks, size - 1 commas and two parentheses: "(?,?,?,?)" for 4 keys is 2
    // * 4 + 1 = 9 characters.
    text.reserve(prefix.size() + 2 * size + 1);
    text.append(prefix).push_back('(');
    for (std::size_t k = 0; k < size; ++k) text.append(k == 0 ? "?" : ",?");
    text.push_back(')');
  }
}

// Takes the first size not below count: 5 keys get the text with 8 placeholders, and QueryByKeys
// fills the last three by repeating a key. A count above kKeysPerRead would run past the array,
// which QueryByKeys prevents by reading in chunks.
std::string_view KeyListSql::Text(std::size_t count, std::size_t& placeholders) const {
  std::size_t i = 0;
  while (kSizes[i] < count) ++i;
  placeholders = kSizes[i];
  return texts_[i];
}

namespace {

// The names joined by ", ", each between before and after.
std::string Each(std::initializer_list<std::string_view> names, std::string_view before,
                 std::string_view after) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text.append(", ");
    text.append(before).append(name).append(after);
  }
  return text;
}

std::string Marks(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(i == 0 ? "?" : ", ?");
  return text;
}

// Adds up the lengths first to avoid regrowing the text. At least one part is required, as a fold
// over + has no value for an empty pack.
template <class... Parts>
std::string Cat(const Parts&... parts) {
  std::string text;
  text.reserve((std::string_view(parts).size() + ...));
  (text.append(parts), ...);
  return text;
}

}  // namespace

// Later texts are built from earlier members, so the struct must declare them in this order:
// initialisation follows the declaration, not this list. Alias "s" with names "name" and "code"
// gives the columns "s.id, s.name, s.code".
TableSql::TableSql(std::string_view table_name, std::string_view alias_name,
                   std::initializer_list<std::string_view> names)
    : table(table_name),
      alias(alias_name),
      columns(Cat(alias, ".id, ", Each(names, Cat(alias, "."), ""))),
      list(Cat("SELECT ", columns, " FROM ", table, " ", alias)),
      find(Cat(list, " WHERE ", alias, ".id = ?")),
      insert(Cat("INSERT INTO ", table, " (", Each(names, "", ""), ") VALUES (", Marks(names.size()), ")")),
      update(Cat("UPDATE ", table, " SET ", Each(names, "", " = ?"), " WHERE id = ?")),
      remove(Cat("DELETE FROM ", table, " WHERE id = ?")),
      by_key(Cat(list, " WHERE ", alias, ".id IN ")) {}

// The column searched is selected first, where FetchGrouped looks for the owner's key. The text
// stops after IN for KeyListSql to append the placeholders.
std::string TableSql::ByColumnPrefix(std::string_view column) const {
  return Cat("SELECT ", alias, ".", column, ", ", columns, " FROM ", table, " ", alias, " WHERE ", alias, ".",
             column, " IN ");
}

// The owner's key comes from the join row, so a record related to two owners is returned once for
// each.
std::string TableSql::ByJoinPrefix(const JoinTable& join) const {
  return Cat("SELECT j.", join.owner, ", ", columns, " FROM ", join.table, " j JOIN ", table, " ", alias,
             " ON ", alias, ".id = j.", join.related, " WHERE j.", join.owner, " IN ");
}

JoinSql::JoinSql(const JoinTable& join)
    : select(Cat("SELECT ", join.related, " FROM ", join.table, " WHERE ", join.owner, " = ?")),
      insert(Cat("INSERT INTO ", join.table, " (", join.owner, ", ", join.related,
                 ") VALUES (?, ?) ON CONFLICT DO NOTHING")),
      remove(Cat("DELETE FROM ", join.table, " WHERE ", join.owner, " = ? AND ", join.related, " = ?")) {}

// Repeated keys do no harm, as the insert skips a pair already stored. An error stops the loop,
// and undoing the earlier rows is left to the caller's transaction.
Result<void> InsertJoinRows(Connection& conn, const JoinSql& sql, Key owner, std::span<const Key> related) {
  for (Key key : related) {
    KUV_TRY(conn.Exec(sql.insert, owner, key));
  }
  return Ok();
}

// Writes only the difference: with 1, 2, 3 stored and 2, 3, 4 wanted, it removes 1, inserts 4 and
// leaves the other rows untouched.
Result<void> ReplaceJoinRows(Connection& conn, const JoinSql& sql, Key owner, std::span<const Key> related) {
  std::vector<Key> wanted(related.begin(), related.end());
  SortDistinct(wanted);
  std::vector<Key> stored;
  KUV_TRY(conn.Query(
      sql.select, [&](const Row& row) { stored.push_back(ReadKey(row, 0)); }, owner));
  for (Key key : stored) {
    if (std::binary_search(wanted.begin(), wanted.end(), key)) continue;
    KUV_TRY(conn.Exec(sql.remove, owner, key));
  }
  // The select promises no order, and binary search needs one. Keys just removed may stay in the
  // list, since none of them is wanted.
  std::sort(stored.begin(), stored.end());
  for (Key key : wanted) {
    if (std::binary_search(stored.begin(), stored.end(), key)) continue;
    KUV_TRY(conn.Exec(sql.insert, owner, key));
  }
  return Ok();
}

void SortDistinct(std::vector<Key>& keys) {
  // An empty list must leave here, because minmax_element would give end iterators that cannot be
  // dereferenced.
  if (keys.size() < 2) return;
  const auto [lowest, highest] = std::minmax_element(keys.begin(), keys.end());
  // For keys 7, 3, 7 the span 4 is within 8 * 3 + 64 = 88, so five flags are made, the first and
  // last are set, and 3, 7 comes out. The limit also keeps far-apart keys from asking for a huge
  // table.
  if (Dense(*lowest, *highest, keys.size())) {
    // One pass over a table of the keys seen, which gives them in order.
    const Key first = *lowest;
    std::vector<bool> seen(*highest - first + 1);
    for (Key key : keys) seen[key - first] = true;
    keys.clear();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i]) keys.push_back(first + i);
    }
    return;
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace internal
}  // namespace models
