// Users and their roles (join table user_roles).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

// Reads five columns in a row starting at first: the key, then the four in the order Users() lists
// them. A change to that list must be made here and in kEncodeUser as well.
void DecodeUser(const Row& row, int first, User& user) {
  user.id = ReadKey(row, first);
  user.email = row.Text(first + 1);
  user.password = row.Text(first + 2);
  user.created_at = ReadTime(row, first + 3);
  user.updated_at = ReadTime(row, first + 4);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeUser = [](const User& user, auto&& bind) {
  // The formatted times are temporaries that live until this full expression ends, so bind must be
  // done with their text when it returns.
  return bind(user.email, user.password, FormatStoredTime(user.created_at),
              FormatStoredTime(user.updated_at));
};

}  // namespace

const Table<User, UserAssoc>& Users() {
  // Built once, on the first call. Construction calls Roles(), which therefore must not call
  // Users() while building its own table: re-entering the initialization of a static is undefined
  // behaviour.
  static const Table<User, UserAssoc> table(
      "users", "u", {"email", "password", "created_at", "updated_at"}, DecodeUser, kEncodeUser,
      Times<User>{{&User::created_at}, &User::updated_at},
      Joined(UserAssoc::Roles, Roles(), {"user_roles", "user_id", "role_id"}, &User::roles,
             UserAssoc::RolesPermissions, {RoleAssoc::Permissions}));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertUser(User& user) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().Insert(conn, user); });
}

Result<void> Store::SaveUser(User& user, Relation roles) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().Save(conn, user, roles); });
}

Result<int> Store::DeleteUser(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().Delete(conn, id); });
}

Result<User> Store::FindUser(Key id, Assocs<UserAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().Find(conn, id, load); });
}

Result<User> Store::FindUserByEmail(std::string_view email, Assocs<UserAssoc> load) const {
  // The statement text is put together once and reused. The address is bound to the placeholder,
  // so it never becomes part of the SQL, and at most one row comes back.
  static const std::string kByEmail = Users().sql().list + " WHERE u.email = ? LIMIT 1";
  return Use::Run(*this, [&](Connection& conn) { return Users().First(conn, load, kByEmail, email); });
}

Result<std::vector<User>> Store::ListUsers(Assocs<UserAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Users().List(conn, load); });
}

}  // namespace models
