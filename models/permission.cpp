// Permissions: codes with a description, no associations of their own.
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

void DecodePermission(const Row& row, int first, Permission& permission) {
  permission.id = ReadKey(row, first);
  permission.code = row.Text(first + 1);
  permission.description = row.Text(first + 2);
}

}  // namespace

const Table<Permission>& Permissions() {
  static const Table<Permission> table("permissions", "p", {"code", "description"}, DecodePermission);
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertPermission(Permission& permission) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto ins = use->conn().Exec(Permissions().sql().insert, permission.code, permission.description);
  if (!ins.ok()) return ins.error();
  permission.id = static_cast<Key>(ins->last_id);
  return Ok();
}

Result<void> Store::SavePermission(Permission& permission) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return UpdateOne(use->conn(), Permissions().sql().update, permission.code, permission.description,
                   permission.id);
}

Result<int> Store::DeletePermission(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Permissions().Delete(conn, id); });
}

Result<Permission> Store::FindPermission(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Permissions().Find(conn, id, {}); });
}

Result<std::vector<Permission>> Store::ListPermissions() const {
  return Use::Run(*this, [&](Connection& conn) { return Permissions().List(conn, {}); });
}

}  // namespace models
