// Users and their roles (join table user_roles).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

void DecodeUser(const Row& row, int first, User& user) {
  user.id = ReadKey(row, first);
  user.email = row.Text(first + 1);
  user.password = row.Text(first + 2);
  user.created_at = ReadTime(row, first + 3);
  user.updated_at = ReadTime(row, first + 4);
}

}  // namespace

const Table<User, UserAssoc>& Users() {
  static const Table<User, UserAssoc> table(
      "users", "u", {"email", "password", "created_at", "updated_at"}, DecodeUser,
      Joined(UserAssoc::Roles, Roles(), {"user_roles", "user_id", "role_id"}, &User::roles,
             UserAssoc::RolesPermissions, {RoleAssoc::Permissions}));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertUser(User& user) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  StoredTime created = user.created_at, updated = user.updated_at;
  StampInsert(created, updated, Time::Now());
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins = conn.Exec(Users().sql().insert, user.email, user.password, FormatStoredTime(created),
                         FormatStoredTime(updated));
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return Users().InsertJoinRows(conn, id, user);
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
    return UpdateOne(conn, Users().sql().update, user.email, user.password, FormatStoredTime(user.created_at),
                     FormatStoredTime(now), user.id);
  };
  auto r = roles == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return Users().ReplaceJoinRows(conn, user);
  });
  if (!r.ok()) return r;
  user.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteUser(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().Delete(conn, id); });
}

Result<User> Store::FindUser(Key id, Assocs<UserAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().Find(conn, id, load); });
}

Result<User> Store::FindUserByEmail(std::string_view email, Assocs<UserAssoc> load) const {
  static const std::string kByEmail = Users().sql().list + " WHERE u.email = ? LIMIT 1";
  return Use::Run(*this, [&](Connection& conn) { return Users().First(conn, load, kByEmail, email); });
}

Result<std::vector<User>> Store::ListUsers(Assocs<UserAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().List(conn, load); });
}

}  // namespace models
