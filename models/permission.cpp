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

// What a write binds: the columns after the key, in order.
constexpr auto kEncodePermission = [](const Permission& permission, auto&& bind) {
  return bind(permission.code, permission.description);
};

}  // namespace

const Table<Permission>& Permissions() {
  static const Table<Permission> table("permissions", "p", {"code", "description"}, DecodePermission,
                                       kEncodePermission, {});
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertPermission(Permission& permission) const {
  return Use::Run(*this, [&](Connection& conn) { return Permissions().Insert(conn, permission); });
}

Result<void> Store::SavePermission(Permission& permission) const {
  return Use::Run(*this, [&](Connection& conn) { return Permissions().Save(conn, permission); });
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
