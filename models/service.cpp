// Services: a creator, participants (join table service_participants) and tasks (tasks.service_id).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

void DecodeService(const Row& row, int first, Service& service) {
  service.id = ReadKey(row, first);
  service.name = row.Text(first + 1);
  service.description = row.Text(first + 2);
  service.created_by_id = ReadKey(row, first + 3);
  service.created_at = ReadTime(row, first + 4);
  service.updated_at = ReadTime(row, first + 5);
}

}  // namespace

const Table<Service, ServiceAssoc>& Services() {
  static const Table<Service, ServiceAssoc> table(
      "services", "s", {"name", "description", "created_by_id", "created_at", "updated_at"}, DecodeService,
      ToOne(Users, Link{ServiceAssoc::CreatedBy, &Service::created_by_id, &Service::created_by}),
      Joined(ServiceAssoc::Participants, Users(), {"service_participants", "service_id", "user_id"},
             &Service::participants),
      ToMany(ServiceAssoc::Tasks, Tasks(), "service_id", &Service::tasks));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertService(Service& service) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  StoredTime created = service.created_at, updated = service.updated_at;
  StampInsert(created, updated, Time::Now());
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins = conn.Exec(Services().sql().insert, service.name, service.description, service.created_by_id,
                         FormatStoredTime(created), FormatStoredTime(updated));
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return Services().InsertJoinRows(conn, id, service);
  });
  if (!r.ok()) return r;
  service.id = id;
  service.created_at = std::move(created);
  service.updated_at = std::move(updated);
  return Ok();
}

Result<void> Store::SaveService(Service& service, Relation participants) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  Time now = Time::Now();
  auto write = [&] {
    return UpdateOne(conn, Services().sql().update, service.name, service.description, service.created_by_id,
                     FormatStoredTime(service.created_at), FormatStoredTime(now), service.id);
  };
  auto r = participants == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return Services().ReplaceJoinRows(conn, service);
  });
  if (!r.ok()) return r;
  service.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteService(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Services().Delete(conn, id); });
}

Result<Service> Store::FindService(Key id, Assocs<ServiceAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Services().Find(conn, id, load); });
}

Result<std::vector<Service>> Store::ListServices(Assocs<ServiceAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Services().List(conn, load); });
}

}  // namespace models
