// Tasks and task statuses. Creating, updating and deleting a task tells its assignee.
#include "graph/converters.hpp"
#include "graph/resolver.hpp"
#include "graph/schema_resolvers_common.hpp"

namespace graph {
namespace {

using namespace internal;  // NOLINT: the operations share these rules
using models::TaskAssoc;
using models::TaskStatusAssoc;

// Carries out the task and task status operations on top of the store. A task mutation checks the
// caller, parses its IDs, writes the row, converts what it loaded with relations, and then
// publishes an event to the assignee before it logs. Status mutations follow a similar path
// without an event. Updates find, change, save and reload the row inside one write transaction,
// and anything visible outside waits until that has succeeded. Queries hand a store lookup and a
// converter to shared helpers, and the relation lists here decide which linked records come along.
constexpr models::Assocs<TaskAssoc> kCreatedTaskRelations = {TaskAssoc::CreatedBy, TaskAssoc::Assignee,
                                                             TaskAssoc::Status};
// Adds UpdatedBy to the relations of a new task, which has no updater yet because CreateTask does
// not set one.
constexpr models::Assocs<TaskAssoc> kTaskRelations = {TaskAssoc::CreatedBy, TaskAssoc::UpdatedBy,
                                                      TaskAssoc::Assignee, TaskAssoc::Status};
constexpr models::Assocs<TaskStatusAssoc> kStatusRelations = {TaskStatusAssoc::Tasks};

// The fields of an update, applied in order; an empty assignee, status or due date clears it.
Result<void> ApplyTaskInput(models::Task& task, const model::UpdateTaskInput& input) {
  // Changes the task in place and stops at the first ID or date that does not parse, with the
  // earlier fields already changed. Given the title "new" and the status "open", it sets the title
  // and then returns the error. The caller must therefore drop the task on failure, as UpdateTask
  // does by returning before the save.
  if (input.title.has_value()) task.title = *input.title;
  if (input.content.has_value()) task.content = *input.content;
  if (input.assignee_id.has_value()) {
    if (input.assignee_id->empty()) {
      task.assignee_id.reset();
    } else {
      // The ID is only parsed here, not looked up, so a key that names no user gets through.
      KUV_TRY(auto assignee, ParseId(*input.assignee_id, "assignee"));
      task.assignee_id = assignee;
    }
  }
  if (input.status_id.has_value()) {
    if (input.status_id->empty()) {
      // Zero is how a task without a status is stored; the assignee and the due date are optionals
      // and are reset instead.
      task.status_id = 0;
    } else {
      KUV_TRY(auto status, ParseId(*input.status_id, "status"));
      task.status_id = status;
    }
  }
  if (input.due_date.has_value()) {
    if (input.due_date->empty()) {
      task.due_date.reset();
    } else {
      KUV_TRY(auto due, ParseDueDate(*input.due_date));
      task.due_date = std::move(due);
    }
  }
  // Other fields of the input are not read, which is why a creator named in an update has no
  // effect.
  if (input.priority.has_value()) task.priority = *input.priority;
  return platform::Ok();
}

}  // namespace

// Parses every field before the insert, so a bad one leaves no row, event or log line. Unlike in
// an update, an empty assignee, status or due date is an error here, because a new task has
// nothing to clear: leave the field out instead.
Result<model::TaskPtr> mutationResolver::CreateTask(const platform::Context& ctx,
                                                    const model::NewTask& input) const {
  KUV_TRY(auto caller, RequireCaller(ctx));
  KUV_TRY(auto created_by, ParseId(input.created_by_id, "created by"));
  // Compares the parsed numbers and not the texts, so "007" is accepted from the caller with ID 7.
  if (created_by != caller->id) return Error("unauthorized: createdById must be the caller's ID");
  models::Task task;
  task.title = input.title;
  task.content = input.content;
  task.priority = input.priority;
  task.created_by_id = created_by;
  if (input.assignee_id.has_value()) {
    KUV_TRY(auto assignee, ParseId(*input.assignee_id, "assignee"));
    task.assignee_id = assignee;
  }
  if (input.status_id.has_value()) {
    KUV_TRY(auto status, ParseId(*input.status_id, "status"));
    task.status_id = status;
  }
  if (input.due_date.has_value()) {
    KUV_TRY(auto due, ParseDueDate(*input.due_date));
    task.due_date = std::move(due);
  }
  const models::Store& store = r_.DB();
  // The insert also fills in task.id, which the lookup below depends on.
  if (auto inserted = store.InsertTask(task); !inserted.ok())
    return Failed("create", kTaskEntity, inserted.error());
  // Reads the row back to get the linked records for the converted task; the row as inserted is
  // passed along with the lookup result.
  task = Reloaded(store.FindTask(task.id, kCreatedTaskRelations), std::move(task));
  model::TaskPtr converted = convertTask(task);
  // Addressed by the stored key and not by the converted record. With the assignee "404" and no
  // such user, the record shows no assignee, yet the event still goes to 404.
  r_.PublishTaskEvent(converted, task.assignee_id, "created");
  logging::LogMutation(ctx, "CREATE", kTaskEntity.log, task.title);
  return converted;
}

Result<model::TaskPtr> mutationResolver::UpdateTask(const platform::Context& ctx, std::string_view id,
                                                    const model::UpdateTaskInput& input) const {
  KUV_TRY(auto caller, RequirePermission(ctx, kTaskEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kTaskEntity.kind));
  // Reading, changing and saving in one write transaction keeps concurrent updates from undoing
  // each other: if one sets the title and another the priority, both changes last.
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::Task> {
    auto task = store.FindTask(key);
    if (!task.ok()) return NotFound(kTaskEntity.kind, task.error());
    KUV_TRY(ApplyTaskInput(*task, input));
    // Set after the input is applied and even when the input is empty, so a successful update
    // records its caller.
    task->updated_by_id = caller->id;
    if (auto saved = store.SaveTask(*task); !saved.ok()) return Failed("update", kTaskEntity, saved.error());
    // The first lookup loaded no relations. This one runs after the save, so the linked records
    // match the new IDs.
    return Reloaded(store.FindTask(key, kTaskRelations), std::move(*task));
  });
  if (!updated.ok()) return updated.error();
  model::TaskPtr converted = convertTask(*updated);
  // Goes to the assignee after the change: when a task moves from bob to cyd, cyd is told and bob
  // is not. A task whose assignee was cleared has no addressee.
  r_.PublishTaskEvent(converted, updated->assignee_id, "updated");
  logging::LogMutation(ctx, "UPDATE", kTaskEntity.log, updated->title);
  return converted;
}

// Returns whether a row was removed. An ID that names no task gives false, not an error; it is
// logged but raises no event.
Result<bool> mutationResolver::DeleteTask(const platform::Context& ctx, std::string_view id) const {
  KUV_TRY(RequirePermission(ctx, kTaskEntity, Action::kDelete));
  KUV_TRY(auto key, ParseId(id, kTaskEntity.kind));
  // Read in the unit of the removal, so the "deleted" event carries the task as it was.
  std::optional<models::Task> removed;
  auto rows = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<int> {
    // Must come before the removal, since the row and its links cannot be read afterwards. If this
    // read fails the removal still goes ahead and only the event is dropped.
    auto task = store.FindTask(key, kTaskRelations);
    auto deleted = store.DeleteTask(key);
    if (deleted.ok() && *deleted > 0 && task.ok()) removed = std::move(*task);
    return deleted;
  });
  if (!rows.ok()) return Failed("delete", kTaskEntity, rows.error());
  if (removed.has_value()) r_.PublishTaskEvent(convertTask(*removed), removed->assignee_id, "deleted");
  // Logs the ID as the caller wrote it, so "05" stays "05"; there may be no row to take a title
  // from.
  logging::LogMutation(ctx, "DELETE", kTaskEntity.log, id);
  return *rows > 0;
}

// Being a known caller is enough to create a status, while updating one needs a permission. The
// inserted struct is converted without a reload, as a new status has no tasks to show.
Result<model::TaskStatusPtr> mutationResolver::CreateTaskStatus(const platform::Context& ctx,
                                                                const model::NewTaskStatus& input) const {
  KUV_TRY(RequireCaller(ctx));
  models::TaskStatus status;
  status.code = input.code;
  status.label = input.label;
  if (auto inserted = r_.DB().InsertTaskStatus(status); !inserted.ok()) {
    return Failed("create", kTaskStatusEntity, inserted.error());
  }
  logging::LogMutation(ctx, "CREATE", kTaskStatusEntity.log, status.code);
  return convertTaskStatus(status);
}

Result<model::TaskStatusPtr> mutationResolver::UpdateTaskStatus(
    const platform::Context& ctx, std::string_view id, const model::UpdateTaskStatusInput& input) const {
  KUV_TRY(RequirePermission(ctx, kTaskStatusEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kTaskStatusEntity.kind));
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::TaskStatus> {
    auto status = store.FindTaskStatus(key);
    if (!status.ok()) return NotFound(kTaskStatusEntity.kind, status.error());
    // An empty code or label is stored as empty; nothing here is cleared or parsed.
    if (input.code.has_value()) status->code = *input.code;
    if (input.label.has_value()) status->label = *input.label;
    if (auto saved = store.SaveTaskStatus(*status); !saved.ok()) {
      return Failed("update", kTaskStatusEntity, saved.error());
    }
    // Reloads the status with its tasks, so the answer to an update lists them as a query would.
    return Reloaded(store.FindTaskStatus(key, kStatusRelations), std::move(*status));
  });
  if (!updated.ok()) return updated.error();
  logging::LogMutation(ctx, "UPDATE", kTaskStatusEntity.log, updated->code);
  return convertTaskStatus(*updated);
}

Result<bool> mutationResolver::DeleteTaskStatus(const platform::Context& ctx, std::string_view id) const {
  return DeleteById(ctx, kTaskStatusEntity, id,
                    [&](models::Key key) { return r_.DB().DeleteTaskStatus(key); });
}

Result<std::vector<model::TaskPtr>> queryResolver::Tasks(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kTaskEntity, [&] { return r_.DB().ListTasks(kTaskRelations); }, convertTasks);
}

Result<model::TaskPtr> queryResolver::Task(const platform::Context& ctx, std::string_view id) const {
  return SingleQuery(
      ctx, kTaskEntity, id, [&](models::Key key) { return r_.DB().FindTask(key, kTaskRelations); },
      convertTask);
}

// The tasks listed under a status come without their own assignee, creator or status.
Result<std::vector<model::TaskStatusPtr>> queryResolver::TaskStatuses(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kTaskStatusEntity, [&] { return r_.DB().ListTaskStatuses(kStatusRelations); },
      convertTaskStatuses);
}

Result<model::TaskStatusPtr> queryResolver::TaskStatus(const platform::Context& ctx,
                                                       std::string_view id) const {
  return SingleQuery(
      ctx, kTaskStatusEntity, id,
      [&](models::Key key) { return r_.DB().FindTaskStatus(key, kStatusRelations); }, convertTaskStatus);
}

}  // namespace graph
