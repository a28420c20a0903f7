// Task statuses and the tasks that name them (tasks.status_id).
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

// Reads the key and four columns by position; status.tasks is left alone, since only the ToMany
// association fills it.
void DecodeTaskStatus(const Row& row, int first, TaskStatus& status) {
  status.id = ReadKey(row, first);
  status.code = row.Text(first + 1);
  status.label = row.Text(first + 2);
  status.created_at = ReadTime(row, first + 3);
  status.updated_at = ReadTime(row, first + 4);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeTaskStatus = [](const TaskStatus& status, auto&& bind) {
  // The order must match the column list in TaskStatuses(). The task list is not bound, so saving
  // a status never rewrites its tasks.
  return bind(status.code, status.label, FormatStoredTime(status.created_at),
              FormatStoredTime(status.updated_at));
};

}  // namespace

const Table<TaskStatus, TaskStatusAssoc>& TaskStatuses() {
  // Tasks() runs while this table is being built, because ToMany makes its text from the finished
  // task table. That works since Tasks() only keeps the address of TaskStatuses and calls it at
  // load time; calling it during construction would re-enter a static that is still being
  // initialized.
  static const Table<TaskStatus, TaskStatusAssoc> table(
      "task_statuses", "ts", {"code", "label", "created_at", "updated_at"}, DecodeTaskStatus,
      kEncodeTaskStatus, Times<TaskStatus>{{&TaskStatus::created_at}, &TaskStatus::updated_at},
      ToMany(TaskStatusAssoc::Tasks, Tasks(), "status_id", &TaskStatus::tasks));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertTaskStatus(TaskStatus& status) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().Insert(conn, status); });
}

Result<void> Store::SaveTaskStatus(TaskStatus& status) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().Save(conn, status); });
}

Result<int> Store::DeleteTaskStatus(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().Delete(conn, id); });
}

// With Tasks named, the status and its tasks are read in one transaction, the tasks by their
// status_id; otherwise a single select is enough. Key 0 misses without a query.
Result<TaskStatus> Store::FindTaskStatus(Key id, Assocs<TaskStatusAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().Find(conn, id, load); });
}

Result<std::vector<TaskStatus>> Store::ListTaskStatuses(Assocs<TaskStatusAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return TaskStatuses().List(conn, load); });
}

}  // namespace models
