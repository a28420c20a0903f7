// Task statuses and the tasks that name them (tasks.status_id).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

void DecodeTaskStatus(const Row& row, int first, TaskStatus& status) {
  status.id = ReadKey(row, first);
  status.code = row.Text(first + 1);
  status.label = row.Text(first + 2);
  status.created_at = ReadTime(row, first + 3);
  status.updated_at = ReadTime(row, first + 4);
}

}  // namespace

const Table<TaskStatus, TaskStatusAssoc>& TaskStatuses() {
  static const Table<TaskStatus, TaskStatusAssoc> table(
      "task_statuses", "ts", {"code", "label", "created_at", "updated_at"}, DecodeTaskStatus,
      ToMany(TaskStatusAssoc::Tasks, Tasks(), "status_id", &TaskStatus::tasks));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertTaskStatus(TaskStatus& status) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  StoredTime created = status.created_at, updated = status.updated_at;
  StampInsert(created, updated, Time::Now());
  auto ins = use->conn().Exec(TaskStatuses().sql().insert, status.code, status.label,
                              FormatStoredTime(created), FormatStoredTime(updated));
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
  auto r = UpdateOne(use->conn(), TaskStatuses().sql().update, status.code, status.label,
                     FormatStoredTime(status.created_at), FormatStoredTime(now), status.id);
  if (!r.ok()) return r;
  status.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteTaskStatus(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().Delete(conn, id); });
}

Result<TaskStatus> Store::FindTaskStatus(Key id, Assocs<TaskStatusAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().Find(conn, id, load); });
}

Result<std::vector<TaskStatus>> Store::ListTaskStatuses(Assocs<TaskStatusAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().List(conn, load); });
}

}  // namespace models
