// Services: a creator, participants (join table service_participants) and tasks (tasks.service_id).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

// Reads from column first onward because the key is not always at column 0: FetchGrouped puts the
// owner's key there and passes 1. The offsets must follow the column names listed in Services(),
// as the select is built from that list.
void DecodeService(const Row& row, int first, Service& service) {
  service.id = ReadKey(row, first);
  service.name = row.Text(first + 1);
  service.description = row.Text(first + 2);
  service.created_by_id = ReadKey(row, first + 3);
  service.created_at = ReadTime(row, first + 4);
  service.updated_at = ReadTime(row, first + 5);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeService = [](const Service& service, auto&& bind) {
  // Five values for the five column names; the update text has one more placeholder at its end,
  // for the key.
  return bind(service.name, service.description, service.created_by_id, FormatStoredTime(service.created_at),
              FormatStoredTime(service.updated_at));
};

}  // namespace

// Built on the first call and shared from then on. Users() and Tasks() are called during that
// construction, so neither may call Services() while being built: re-entering a static's
// initialisation is undefined. ToOne is given the function Users uncalled.
const Table<Service, ServiceAssoc>& Services() {
  static const Table<Service, ServiceAssoc> table(
      "services", "s", {"name", "description", "created_by_id", "created_at", "updated_at"}, DecodeService,
      kEncodeService, Times<Service>{{&Service::created_at}, &Service::updated_at},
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
  return Use::Run(*this, [&](Connection& conn) { return Services().Insert(conn, service); });
}

// Under the default kKeep, a service loaded without its participants can be saved without losing
// its join rows.
Result<void> Store::SaveService(Service& service, Relation participants) const {
  return Use::Run(*this, [&](Connection& conn) { return Services().Save(conn, service, participants); });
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
