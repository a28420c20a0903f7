// Tasks: a creator, an updater, an optional assignee and service, a status.
#include "models/store_internal.hpp"

namespace models {
namespace internal {

const std::string_view kTaskColumns =
    "t.id, t.title, t.content, t.service_id, t.created_by_id, t.updated_by_id, t.assignee_id, t.status_id, "
    "t.due_date, t.priority, t.created_at, t.updated_at";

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

namespace {

std::string TasksByPrefix(std::string_view column) {
  std::string prefix = "SELECT t.";
  prefix.append(column).append(", ").append(kTaskColumns).append(" FROM tasks t WHERE t.");
  prefix.append(column).append(" IN ");
  return prefix;
}

}  // namespace

Result<Related<std::vector<Task>>> FetchTasksBy(Connection& conn, TaskOwner owner,
                                                std::span<const Key> keys) {
  static const KeyListSql kByService(TasksByPrefix("service_id"));
  static const KeyListSql kByStatus(TasksByPrefix("status_id"));
  const KeyListSql& sql = owner == TaskOwner::kService ? kByService : kByStatus;
  Related<std::vector<Task>> out;
  if (keys.size() == 1) {
    // One owner, the usual lookup: its list is sized like the last read of the same text.
    std::size_t placeholders = 0;
    out.Slot(keys[0]).reserve(conn.LastRowCount(sql.Text(1, placeholders)));
  }
  if (auto r = FetchGrouped(conn, sql, keys, out, DecodeTask); !r.ok()) return r.error();
  return out;
}

}  // namespace internal

namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind =
    "SELECT t.id, t.title, t.content, t.service_id, t.created_by_id, t.updated_by_id, t.assignee_id, "
    "t.status_id, t.due_date, t.priority, t.created_at, t.updated_at FROM tasks t WHERE t.id = ?";
constexpr std::string_view kList =
    "SELECT t.id, t.title, t.content, t.service_id, t.created_by_id, t.updated_by_id, t.assignee_id, "
    "t.status_id, t.due_date, t.priority, t.created_at, t.updated_at FROM tasks t";
constexpr std::string_view kInsert =
    "INSERT INTO tasks (title, content, service_id, created_by_id, updated_by_id, assignee_id, status_id, "
    "due_date, priority, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kUpdate =
    "UPDATE tasks SET title = ?, content = ?, service_id = ?, created_by_id = ?, updated_by_id = ?, "
    "assignee_id = ?, status_id = ?, due_date = ?, priority = ?, created_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM tasks WHERE id = ?";

std::optional<TimeText> FormatOptional(const std::optional<StoredTime>& time) {
  if (!time.has_value()) return std::nullopt;
  return FormatStoredTime(*time);
}

Result<void> LoadTasks(Connection& conn, std::span<Task* const> tasks, Assocs<TaskAssoc> load) {
  const bool creator = load.Has(TaskAssoc::CreatedBy), updater = load.Has(TaskAssoc::UpdatedBy),
             assignee = load.Has(TaskAssoc::Assignee);
  if (creator || updater || assignee) {
    // The three user associations share one read.
    std::vector<Key> keys;
    keys.reserve(tasks.size() * 3);
    for (const Task* t : tasks) {
      if (creator) keys.push_back(t->created_by_id);
      if (updater) keys.push_back(t->updated_by_id);
      if (assignee && t->assignee_id.has_value()) keys.push_back(*t->assignee_id);
    }
    keys = DistinctKeys(keys, [](Key k) { return std::optional<Key>(k); });
    auto users = FetchUsers(conn, keys);
    if (!users.ok()) return users.error();
    for (Task* t : tasks) {
      if (creator) users->Give(t->created_by_id, t->created_by);
      if (updater) users->Give(t->updated_by_id, t->updated_by);
      if (assignee) users->Give(t->assignee_id, t->assignee);
    }
  }
  if (load.Has(TaskAssoc::Status)) {
    auto keys = DistinctKeys(tasks, [](const Task* t) { return std::optional<Key>(t->status_id); });
    auto statuses = FetchTaskStatuses(conn, keys);
    if (!statuses.ok()) return statuses.error();
    for (Task* t : tasks) statuses->Give(t->status_id, t->status);
  }
  if (load.Has(TaskAssoc::Service)) {
    auto keys = DistinctKeys(tasks, [](const Task* t) { return t->service_id; });
    auto services = FetchServices(conn, keys);
    if (!services.ok()) return services.error();
    for (Task* t : tasks) services->Give(t->service_id, t->service);
  }
  return Ok();
}

}  // namespace

Result<void> Store::InsertTask(Task& task) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  StoredTime created = task.created_at, updated = task.updated_at;
  StampInsert(created, updated, Time::Now());
  // One statement is a transaction of its own.
  auto ins =
      use->conn().Exec(kInsert, task.title, task.content, task.service_id, task.created_by_id,
                       task.updated_by_id, task.assignee_id, task.status_id, FormatOptional(task.due_date),
                       task.priority, FormatStoredTime(created), FormatStoredTime(updated));
  if (!ins.ok()) return ins.error();
  task.id = static_cast<Key>(ins->last_id);
  task.created_at = std::move(created);
  task.updated_at = std::move(updated);
  return Ok();
}

Result<void> Store::SaveTask(Task& task) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Time now = Time::Now();
  auto r = UpdateOne(use->conn(), kUpdate, task.title, task.content, task.service_id, task.created_by_id,
                     task.updated_by_id, task.assignee_id, task.status_id, FormatOptional(task.due_date),
                     task.priority, FormatStoredTime(task.created_at), FormatStoredTime(now), task.id);
  if (!r.ok()) return r;
  task.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteTask(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<Task> Store::FindTask(Key id, Assocs<TaskAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto task = FindOne<Task>(use->conn(), kFind, id, DecodeTask);
  if (!task.ok()) return task;
  Task* one[] = {&*task};
  if (auto r = LoadTasks(use->conn(), one, load); !r.ok()) return r.error();
  return task;
}

Result<std::vector<Task>> Store::ListTasks(Assocs<TaskAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto tasks = ListAll<Task>(use->conn(), kList, DecodeTask);
  if (!tasks.ok()) return tasks;
  if (auto r = LoadTasks(use->conn(), Pointers(*tasks), load); !r.ok()) return r.error();
  return tasks;
}

}  // namespace models
