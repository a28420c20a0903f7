// Services: a creator, participants (join table service_participants) and tasks (tasks.service_id).
#include "models/store_internal.hpp"

namespace models {
namespace internal {

void DecodeService(const Row& row, int first, Service& service) {
  service.id = ReadKey(row, first);
  service.name = row.Text(first + 1);
  service.description = row.Text(first + 2);
  service.created_by_id = ReadKey(row, first + 3);
  service.created_at = ReadTime(row, first + 4);
  service.updated_at = ReadTime(row, first + 5);
}

Result<SharedRows<Service>> FetchServices(Connection& conn, std::span<const Key> keys) {
  static const KeyListSql kSql(
      "SELECT s.id, s.name, s.description, s.created_by_id, s.created_at, s.updated_at "
      "FROM services s WHERE s.id IN ");
  return FetchByKey<Service>(conn, kSql, keys, DecodeService);
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind =
    "SELECT s.id, s.name, s.description, s.created_by_id, s.created_at, s.updated_at FROM services s "
    "WHERE s.id = ?";
constexpr std::string_view kList =
    "SELECT s.id, s.name, s.description, s.created_by_id, s.created_at, s.updated_at FROM services s";
constexpr std::string_view kInsert =
    "INSERT INTO services (name, description, created_by_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kUpdate =
    "UPDATE services SET name = ?, description = ?, created_by_id = ?, created_at = ?, updated_at = ? "
    "WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM services WHERE id = ?";
constexpr JoinSql kParticipants = {
    "SELECT user_id FROM service_participants WHERE service_id = ?",
    "INSERT INTO service_participants (service_id, user_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
    "DELETE FROM service_participants WHERE service_id = ? AND user_id = ?",
};

Result<void> LoadServices(Connection& conn, std::span<Service* const> services, Assocs<ServiceAssoc> load) {
  if (load.empty()) return Ok();
  auto own_keys = DistinctKeys(services, [](const Service* s) { return std::optional<Key>(s->id); });
  if (load.Has(ServiceAssoc::CreatedBy)) {
    auto keys = DistinctKeys(services, [](const Service* s) { return std::optional<Key>(s->created_by_id); });
    auto users = FetchUsers(conn, keys);
    if (!users.ok()) return users.error();
    for (Service* s : services) users->Give(s->created_by_id, s->created_by);
  }
  if (load.Has(ServiceAssoc::Participants)) {
    auto joined = FetchJoinedUsers(conn, UserJoin::kParticipants, own_keys);
    if (!joined.ok()) return joined.error();
    for (Service* s : services) joined->Give(s->id, s->participants);
  }
  if (load.Has(ServiceAssoc::Tasks)) {
    auto tasks = FetchTasksBy(conn, TaskOwner::kService, own_keys);
    if (!tasks.ok()) return tasks.error();
    for (Service* s : services) tasks->Give(s->id, s->tasks);
  }
  return Ok();
}

}  // namespace

Result<void> Store::InsertService(Service& service) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  StoredTime created = service.created_at, updated = service.updated_at;
  StampInsert(created, updated, Time::Now());
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins = conn.Exec(kInsert, service.name, service.description, service.created_by_id,
                         FormatStoredTime(created), FormatStoredTime(updated));
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return InsertJoinRows(conn, kParticipants, id, KeysOf(service.participants));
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
    return UpdateOne(conn, kUpdate, service.name, service.description, service.created_by_id,
                     FormatStoredTime(service.created_at), FormatStoredTime(now), service.id);
  };
  auto r = participants == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return ReplaceJoinRows(conn, kParticipants, service.id, KeysOf(service.participants));
  });
  if (!r.ok()) return r;
  service.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteService(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<Service> Store::FindService(Key id, Assocs<ServiceAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto service = FindOne<Service>(use->conn(), kFind, id, DecodeService);
  if (!service.ok()) return service;
  Service* one[] = {&*service};
  if (auto r = LoadServices(use->conn(), one, load); !r.ok()) return r.error();
  return service;
}

Result<std::vector<Service>> Store::ListServices(Assocs<ServiceAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto services = ListAll<Service>(use->conn(), kList, DecodeService);
  if (!services.ok()) return services;
  if (auto r = LoadServices(use->conn(), Pointers(*services), load); !r.ok()) return r.error();
  return services;
}

}  // namespace models
