#include "models/store.hpp"

#include "models/store_internal.hpp"

namespace models {

using platform::db::Connection;
using platform::db::Transaction;

Store::Store(std::shared_ptr<platform::db::Database> db) : db_(std::move(db)) {}

Result<Store::Use> Store::Acquire() const {
  if (bound_ != nullptr) return Use(*bound_);
  auto lease = db_->Acquire();
  if (!lease.ok()) return lease.error();
  return Use(std::move(*lease));
}

Result<void> Store::RunTransaction(platform::db::TxMode mode, Result<void> (*fn)(void*, Store&),
                                   void* arg) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  auto tx = Transaction::Begin(conn, mode);
  if (!tx.ok()) return tx.error();
  Store bound(db_, &conn);
  auto r = fn(arg, bound);
  if (!r.ok()) return r;
  return tx->Commit();
}

namespace internal {

KeyListSql::KeyListSql(std::string_view prefix) {
  texts_.reserve(std::size(kSizes));
  for (std::size_t size : kSizes) {
    std::string& text = texts_.emplace_back();
    text.reserve(prefix.size() + 2 * size + 1);
    text.append(prefix).push_back('(');
    for (std::size_t k = 0; k < size; ++k) text.append(k == 0 ? "?" : ",?");
    text.push_back(')');
  }
}

std::string_view KeyListSql::Text(std::size_t count, std::size_t& placeholders) const {
  std::size_t i = 0;
  while (kSizes[i] < count) ++i;
  placeholders = kSizes[i];
  return texts_[i];
}

namespace {

std::string JoinedUsersPrefix(std::string_view join_table, std::string_view owner_column) {
  std::string prefix = "SELECT j.";
  prefix.append(owner_column).append(", ").append(kUserColumns).append(" FROM ").append(join_table);
  prefix.append(" j JOIN users u ON u.id = j.user_id WHERE j.").append(owner_column).append(" IN ");
  return prefix;
}

}  // namespace

Result<Related<std::vector<User>>> FetchJoinedUsers(Connection& conn, UserJoin join,
                                                    std::span<const Key> owners) {
  static const KeyListSql kParticipants(JoinedUsersPrefix("service_participants", "service_id"));
  static const KeyListSql kReceivers(JoinedUsersPrefix("message_receivers", "message_id"));
  Related<std::vector<User>> out;
  auto r = FetchGrouped(conn, join == UserJoin::kParticipants ? kParticipants : kReceivers, owners, out,
                        DecodeUser);
  if (!r.ok()) return r.error();
  return out;
}

Result<void> InsertJoinRows(Connection& conn, const JoinSql& sql, Key owner, std::span<const Key> related) {
  for (Key key : related) {
    auto r = conn.Exec(sql.insert, owner, key);
    if (!r.ok()) return r.error();
  }
  return Ok();
}

Result<void> ReplaceJoinRows(Connection& conn, const JoinSql& sql, Key owner, std::span<const Key> related) {
  std::vector<Key> wanted(related.begin(), related.end());
  SortDistinct(wanted);
  std::vector<Key> stored;
  auto r = conn.Query(
      sql.select, [&](const Row& row) { stored.push_back(ReadKey(row, 0)); }, owner);
  if (!r.ok()) return r.error();
  for (Key key : stored) {
    if (std::binary_search(wanted.begin(), wanted.end(), key)) continue;
    auto d = conn.Exec(sql.remove, owner, key);
    if (!d.ok()) return d.error();
  }
  std::sort(stored.begin(), stored.end());
  for (Key key : wanted) {
    if (std::binary_search(stored.begin(), stored.end(), key)) continue;
    auto i = conn.Exec(sql.insert, owner, key);
    if (!i.ok()) return i.error();
  }
  return Ok();
}

void SortDistinct(std::vector<Key>& keys) {
  if (keys.size() < 2) return;
  const auto [lowest, highest] = std::minmax_element(keys.begin(), keys.end());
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

Result<int> DeleteByKey(Connection& conn, std::string_view sql, Key id) {
  auto r = conn.Exec(sql, id);
  if (!r.ok()) return r.error();
  return static_cast<int>(r->rows);
}

}  // namespace internal
}  // namespace models
