// Tasks: a creator, an updater, an optional assignee and service, a status.
#include "models/table.hpp"

namespace models {
namespace internal {
namespace {

// Offsets follow the column list in Tasks(), with the key at `first`: title is first + 1 and
// updated_at, the eleventh column, first + 11. Columns are matched by position alone, so one that
// is added or moved must change here, in kEncodeTask and in Tasks() together.
void DecodeTask(const Row& row, int first, Task& task) {
  task.id = ReadKey(row, first);
  task.title = row.Text(first + 1);
  task.content = row.Text(first + 2);
  task.service_id = ReadOptionalKey(row, first + 3);
  task.created_by_id = ReadKey(row, first + 4);
  task.updated_by_id = ReadKey(row, first + 5);
  task.assignee_id = ReadOptionalKey(row, first + 6);
  task.status_id = ReadKey(row, first + 7);
  task.due_date = ReadOptionalTime(row, first + 8);
  task.priority = row.Text(first + 9);
  task.created_at = ReadTime(row, first + 10);
  task.updated_at = ReadTime(row, first + 11);
}

// An unset time stays nullopt, so bind receives "no value" and not the text of some default time.
std::optional<TimeText> FormatOptional(const std::optional<StoredTime>& time) {
  if (!time.has_value()) return std::nullopt;
  return FormatStoredTime(*time);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeTask = [](const Task& task, auto&& bind) {
  // The formatted times are temporaries that live until this full expression ends, so bind may use
  // them during the call but must not keep references to them.
  return bind(task.title, task.content, task.service_id, task.created_by_id, task.updated_by_id,
              task.assignee_id, task.status_id, FormatOptional(task.due_date), task.priority,
              FormatStoredTime(task.created_at), FormatStoredTime(task.updated_at));
};

}  // namespace

const Table<Task, TaskAssoc>& Tasks() {
  // Built on the first call and then shared. The three user links sit in one ToOne so that they
  // share a fetch: ten tasks loaded with CreatedBy and Assignee collect at most 20 keys, which are
  // made distinct before users are read once.
  static const Table<Task, TaskAssoc> table(
      "tasks", "t",
      {"title", "content", "service_id", "created_by_id", "updated_by_id", "assignee_id", "status_id",
       "due_date", "priority", "created_at", "updated_at"},
      DecodeTask, kEncodeTask, Times<Task>{{&Task::created_at}, &Task::updated_at},
      ToOne(Users, Link{TaskAssoc::CreatedBy, &Task::created_by_id, &Task::created_by},
            Link{TaskAssoc::UpdatedBy, &Task::updated_by_id, &Task::updated_by},
            Link{TaskAssoc::Assignee, &Task::assignee_id, &Task::assignee}),
      ToOne(TaskStatuses, Link{TaskAssoc::Status, &Task::status_id, &Task::status}),
      ToOne(Services, Link{TaskAssoc::Service, &Task::service_id, &Task::service}));
  return table;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

}  // namespace

Result<void> Store::InsertTask(Task& task) const {
  return Use::Run(*this, [&](Connection& conn) { return Tasks().Insert(conn, task); });
}

// Every column is written from the task, so one that is only partly filled overwrites the rest of
// its row. The keys are what counts: a changed created_by object without a changed created_by_id
// has no effect.
Result<void> Store::SaveTask(Task& task) const {
  return Use::Run(*this, [&](Connection& conn) { return Tasks().Save(conn, task); });
}

// A key without a row gives 0 and not an error, unlike a find or a save.
Result<int> Store::DeleteTask(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Tasks().Delete(conn, id); });
}

Result<Task> Store::FindTask(Key id, Assocs<TaskAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Tasks().Find(conn, id, load); });
}

Result<std::vector<Task>> Store::ListTasks(Assocs<TaskAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Tasks().List(conn, load); });
}

}  // namespace models
