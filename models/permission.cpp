// Permissions: codes with a description, no associations of their own.
#include "models/store_internal.hpp"

namespace models {
namespace internal {

void DecodePermission(const Row& row, int first, Permission& permission) {
  permission.id = ReadKey(row, first);
  permission.code = row.Text(first + 1);
  permission.description = row.Text(first + 2);
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind = "SELECT p.id, p.code, p.description FROM permissions p WHERE p.id = ?";
constexpr std::string_view kList = "SELECT p.id, p.code, p.description FROM permissions p";
constexpr std::string_view kInsert = "INSERT INTO permissions (code, description) VALUES (?, ?)";
constexpr std::string_view kUpdate = "UPDATE permissions SET code = ?, description = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM permissions WHERE id = ?";

}  // namespace

Result<void> Store::InsertPermission(Permission& permission) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto ins = use->conn().Exec(kInsert, permission.code, permission.description);
  if (!ins.ok()) return ins.error();
  permission.id = static_cast<Key>(ins->last_id);
  return Ok();
}

Result<void> Store::SavePermission(Permission& permission) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return UpdateOne(use->conn(), kUpdate, permission.code, permission.description, permission.id);
}

Result<int> Store::DeletePermission(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<Permission> Store::FindPermission(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return FindOne<Permission>(use->conn(), kFind, id, DecodePermission);
}

Result<std::vector<Permission>> Store::ListPermissions() const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return ListAll<Permission>(use->conn(), kList, DecodePermission);
}

}  // namespace models
