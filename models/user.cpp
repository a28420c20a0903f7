// Users and their roles (join table user_roles).
#include "models/store_internal.hpp"

namespace models {
namespace internal {

const std::string_view kUserColumns = "u.id, u.email, u.password, u.created_at, u.updated_at";

void DecodeUser(const Row& row, int first, User& user) {
  user.id = ReadKey(row, first);
  user.email = row.Text(first + 1);
  user.password = row.Text(first + 2);
  user.created_at = ReadTime(row, first + 3);
  user.updated_at = ReadTime(row, first + 4);
}

Result<SharedRows<User>> FetchUsers(Connection& conn, std::span<const Key> keys) {
  static const KeyListSql kSql("SELECT " + std::string(kUserColumns) + " FROM users u WHERE u.id IN ");
  return FetchByKey<User>(conn, kSql, keys, DecodeUser);
}

Result<void> LoadUsers(Connection& conn, std::span<User* const> users, Assocs<UserAssoc> load) {
  if (!load.Has(UserAssoc::Roles) && !load.Has(UserAssoc::RolesPermissions)) return Ok();
  std::vector<Key> keys = DistinctKeys(users, [](const User* u) { return std::optional<Key>(u->id); });
  static const KeyListSql kSql(
      "SELECT j.user_id, r.id, r.name, r.description FROM user_roles j "
      "JOIN roles r ON r.id = j.role_id WHERE j.user_id IN ");
  Related<std::vector<Role>> roles;
  if (auto r = FetchGrouped(conn, kSql, keys, roles, DecodeRole); !r.ok()) return r.error();
  std::vector<Role*> all;
  for (User* user : users) roles.Give(user->id, user->roles);
  // Pointers only once every list is in place.
  for (User* user : users) {
    for (Role& role : user->roles) all.push_back(&role);
  }
  if (load.Has(UserAssoc::RolesPermissions)) return LoadRoles(conn, all, {RoleAssoc::Permissions});
  return Ok();
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind =
    "SELECT u.id, u.email, u.password, u.created_at, u.updated_at FROM users u WHERE u.id = ?";
constexpr std::string_view kExists = "SELECT 1 FROM users WHERE id = ?";
constexpr std::string_view kFindByEmail =
    "SELECT u.id, u.email, u.password, u.created_at, u.updated_at FROM users u WHERE u.email = ? LIMIT 1";
constexpr std::string_view kList =
    "SELECT u.id, u.email, u.password, u.created_at, u.updated_at FROM users u";
constexpr std::string_view kInsert =
    "INSERT INTO users (email, password, created_at, updated_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kUpdate =
    "UPDATE users SET email = ?, password = ?, created_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM users WHERE id = ?";
constexpr JoinSql kRoles = {
    "SELECT role_id FROM user_roles WHERE user_id = ?",
    "INSERT INTO user_roles (user_id, role_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
    "DELETE FROM user_roles WHERE user_id = ? AND role_id = ?",
};

}  // namespace

Result<void> Store::InsertUser(User& user) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  StoredTime created = user.created_at, updated = user.updated_at;
  StampInsert(created, updated, Time::Now());
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins =
        conn.Exec(kInsert, user.email, user.password, FormatStoredTime(created), FormatStoredTime(updated));
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return InsertJoinRows(conn, kRoles, id, KeysOf(user.roles));
  });
  if (!r.ok()) return r;
  user.id = id;
  user.created_at = std::move(created);
  user.updated_at = std::move(updated);
  return Ok();
}

Result<void> Store::SaveUser(User& user, Relation roles) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  Time now = Time::Now();
  auto write = [&]() -> Result<void> {
    return UpdateOne(conn, kUpdate, user.email, user.password, FormatStoredTime(user.created_at),
                     FormatStoredTime(now), user.id);
  };
  auto r = roles == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return ReplaceJoinRows(conn, kRoles, user.id, KeysOf(user.roles));
  });
  if (!r.ok()) return r;
  user.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteUser(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<User> Store::FindUser(Key id, Assocs<UserAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto user = FindOne<User>(use->conn(), kFind, id, DecodeUser);
  if (!user.ok()) return user;
  User* one[] = {&*user};
  if (auto r = LoadUsers(use->conn(), one, load); !r.ok()) return r.error();
  return user;
}

Result<bool> Store::UserExists(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  bool found = false;
  if (id != 0) {
    auto q = conn.Query(
        kExists, [&](const Row&) { found = true; }, id);
    if (!q.ok()) return q.error();
  }
  // Warned as the lookup of the whole record warns, so the log reads the same whichever one asked.
  if (!found) conn.Warn(kFind, kNotFound);
  return found;
}

Result<User> Store::FindUserByEmail(std::string_view email, Assocs<UserAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  std::optional<User> found;
  auto q = conn.Query(
      kFindByEmail, [&](const Row& row) { DecodeUser(row, 0, found.emplace()); }, email);
  if (!q.ok()) return q.error();
  if (!found.has_value()) {
    conn.Warn(kFindByEmail, kNotFound);
    return Error(std::string(kNotFound));
  }
  User* one[] = {&*found};
  if (auto r = LoadUsers(conn, one, load); !r.ok()) return r.error();
  return std::move(*found);
}

Result<std::vector<User>> Store::ListUsers(Assocs<UserAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto users = ListAll<User>(use->conn(), kList, DecodeUser);
  if (!users.ok()) return users;
  if (auto r = LoadUsers(use->conn(), Pointers(*users), load); !r.ok()) return r.error();
  return users;
}

}  // namespace models
