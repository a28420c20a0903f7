// Roles and their permissions (join table role_permissions).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

void DecodeRole(const Row& row, int first, Role& role) {
  role.id = ReadKey(row, first);
  role.name = row.Text(first + 1);
  role.description = row.Text(first + 2);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeRole = [](const Role& role, auto&& bind) { return bind(role.name, role.description); };

}  // namespace

const Table<Role, RoleAssoc>& Roles() {
  static const Table<Role, RoleAssoc> table(
      "roles", "r", {"name", "description"}, DecodeRole, kEncodeRole, {},
      Joined(RoleAssoc::Permissions, Permissions(), {"role_permissions", "role_id", "permission_id"},
             &Role::permissions));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertRole(Role& role) const {
  return Use::Run(*this, [&](Connection& conn) { return Roles().Insert(conn, role); });
}

Result<void> Store::SaveRole(Role& role, Relation permissions) const {
  return Use::Run(*this, [&](Connection& conn) { return Roles().Save(conn, role, permissions); });
}

Result<int> Store::DeleteRole(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Roles().Delete(conn, id); });
}

Result<Role> Store::FindRole(Key id, Assocs<RoleAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Roles().Find(conn, id, load); });
}

Result<std::vector<Role>> Store::ListRoles(Assocs<RoleAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Roles().List(conn, load); });
}

}  // namespace models
