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

}  // namespace

const Table<Role, RoleAssoc>& Roles() {
  static const Table<Role, RoleAssoc> table(
      "roles", "r", {"name", "description"}, DecodeRole,
      Joined(RoleAssoc::Permissions, Permissions(), {"role_permissions", "role_id", "permission_id"},
             &Role::permissions));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertRole(Role& role) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins = conn.Exec(Roles().sql().insert, role.name, role.description);
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return Roles().InsertJoinRows(conn, id, role);
  });
  if (!r.ok()) return r;
  role.id = id;
  return Ok();
}

Result<void> Store::SaveRole(Role& role, Relation permissions) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  auto write = [&] { return UpdateOne(conn, Roles().sql().update, role.name, role.description, role.id); };
  if (permissions == Relation::kKeep) return write();
  return WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return Roles().ReplaceJoinRows(conn, role);
  });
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
