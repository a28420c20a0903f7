// Task statuses and the tasks that name them (tasks.status_id).
#include "models/store_internal.hpp"

namespace models {
namespace internal {

void DecodeTaskStatus(const Row& row, int first, TaskStatus& status) {
  status.id = ReadKey(row, first);
  status.code = row.Text(first + 1);
  status.label = row.Text(first + 2);
  status.created_at = ReadTime(row, first + 3);
  status.updated_at = ReadTime(row, first + 4);
}

Result<SharedRows<TaskStatus>> FetchTaskStatuses(Connection& conn, std::span<const Key> keys) {
  static const KeyListSql kSql(
      "SELECT ts.id, ts.code, ts.label, ts.created_at, ts.updated_at FROM task_statuses ts WHERE ts.id IN ");
  return FetchByKey<TaskStatus>(conn, kSql, keys, DecodeTaskStatus);
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind =
    "SELECT ts.id, ts.code, ts.label, ts.created_at, ts.updated_at FROM task_statuses ts WHERE ts.id = ?";
constexpr std::string_view kList =
    "SELECT ts.id, ts.code, ts.label, ts.created_at, ts.updated_at FROM task_statuses ts";
constexpr std::string_view kInsert =
    "INSERT INTO task_statuses (code, label, created_at, updated_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kUpdate =
    "UPDATE task_statuses SET code = ?, label = ?, created_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM task_statuses WHERE id = ?";

Result<void> LoadTaskStatuses(Connection& conn, std::span<TaskStatus* const> statuses,
                              Assocs<TaskStatusAssoc> load) {
  if (!load.Has(TaskStatusAssoc::Tasks)) return Ok();
  auto keys = DistinctKeys(statuses, [](const TaskStatus* s) { return std::optional<Key>(s->id); });
  auto tasks = FetchTasksBy(conn, TaskOwner::kStatus, keys);
  if (!tasks.ok()) return tasks.error();
  for (TaskStatus* s : statuses) tasks->Give(s->id, s->tasks);
  return Ok();
}

}  // namespace

Result<void> Store::InsertTaskStatus(TaskStatus& status) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  StoredTime created = status.created_at, updated = status.updated_at;
  StampInsert(created, updated, Time::Now());
  auto ins = use->conn().Exec(kInsert, status.code, status.label, FormatStoredTime(created),
                              FormatStoredTime(updated));
  if (!ins.ok()) return ins.error();
  status.id = static_cast<Key>(ins->last_id);
  status.created_at = std::move(created);
  status.updated_at = std::move(updated);
  return Ok();
}

Result<void> Store::SaveTaskStatus(TaskStatus& status) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Time now = Time::Now();
  auto r = UpdateOne(use->conn(), kUpdate, status.code, status.label, FormatStoredTime(status.created_at),
                     FormatStoredTime(now), status.id);
  if (!r.ok()) return r;
  status.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteTaskStatus(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<TaskStatus> Store::FindTaskStatus(Key id, Assocs<TaskStatusAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto status = FindOne<TaskStatus>(use->conn(), kFind, id, DecodeTaskStatus);
  if (!status.ok()) return status;
  TaskStatus* one[] = {&*status};
  if (auto r = LoadTaskStatuses(use->conn(), one, load); !r.ok()) return r.error();
  return status;
}

Result<std::vector<TaskStatus>> Store::ListTaskStatuses(Assocs<TaskStatusAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto statuses = ListAll<TaskStatus>(use->conn(), kList, DecodeTaskStatus);
  if (!statuses.ok()) return statuses;
  if (auto r = LoadTaskStatuses(use->conn(), Pointers(*statuses), load); !r.ok()) return r.error();
  return statuses;
}

}  // namespace models
