// Roles and their permissions (join table role_permissions).
#include "models/store_internal.hpp"

namespace models {
namespace internal {

void DecodeRole(const Row& row, int first, Role& role) {
  role.id = ReadKey(row, first);
  role.name = row.Text(first + 1);
  role.description = row.Text(first + 2);
}

Result<void> LoadRoles(Connection& conn, std::span<Role* const> roles, Assocs<RoleAssoc> load) {
  if (!load.Has(RoleAssoc::Permissions)) return Ok();
  std::vector<Key> keys = DistinctKeys(roles, [](const Role* r) { return std::optional<Key>(r->id); });
  static const KeyListSql kSql(
      "SELECT j.role_id, p.id, p.code, p.description FROM role_permissions j "
      "JOIN permissions p ON p.id = j.permission_id WHERE j.role_id IN ");
  Related<std::vector<Permission>> permissions;
  if (auto r = FetchGrouped(conn, kSql, keys, permissions, DecodePermission); !r.ok()) return r.error();
  for (Role* role : roles) permissions.Give(role->id, role->permissions);
  return Ok();
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind = "SELECT r.id, r.name, r.description FROM roles r WHERE r.id = ?";
constexpr std::string_view kList = "SELECT r.id, r.name, r.description FROM roles r";
constexpr std::string_view kInsert = "INSERT INTO roles (name, description) VALUES (?, ?)";
constexpr std::string_view kUpdate = "UPDATE roles SET name = ?, description = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM roles WHERE id = ?";
constexpr JoinSql kPermissions = {
    "SELECT permission_id FROM role_permissions WHERE role_id = ?",
    "INSERT INTO role_permissions (role_id, permission_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
    "DELETE FROM role_permissions WHERE role_id = ? AND permission_id = ?",
};

}  // namespace

Result<void> Store::InsertRole(Role& role) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins = conn.Exec(kInsert, role.name, role.description);
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return InsertJoinRows(conn, kPermissions, id, KeysOf(role.permissions));
  });
  if (!r.ok()) return r;
  role.id = id;
  return Ok();
}

Result<void> Store::SaveRole(Role& role, Relation permissions) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  auto write = [&] { return UpdateOne(conn, kUpdate, role.name, role.description, role.id); };
  if (permissions == Relation::kKeep) return write();
  return WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return ReplaceJoinRows(conn, kPermissions, role.id, KeysOf(role.permissions));
  });
}

Result<int> Store::DeleteRole(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<Role> Store::FindRole(Key id, Assocs<RoleAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto role = FindOne<Role>(use->conn(), kFind, id, DecodeRole);
  if (!role.ok()) return role;
  Role* one[] = {&*role};
  if (auto r = LoadRoles(use->conn(), one, load); !r.ok()) return r.error();
  return role;
}

Result<std::vector<Role>> Store::ListRoles(Assocs<RoleAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto roles = ListAll<Role>(use->conn(), kList, DecodeRole);
  if (!roles.ok()) return roles;
  if (auto r = LoadRoles(use->conn(), Pointers(*roles), load); !r.ok()) return r.error();
  return roles;
}

}  // namespace models
