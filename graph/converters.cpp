#include "graph/converters.hpp"

#include <string>

#include "platform/core/time_format.hpp"

namespace graph {
namespace {

std::string Id(models::Key key) { return std::to_string(key); }

std::string Stamp(const platform::Time& time) { return platform::FormatTimestamp(time); }

model::Permission PermissionValue(const models::Permission& p) { return {Id(p.id), p.code, p.description}; }

model::Role RoleValue(const models::Role& r) {
  model::Role out{Id(r.id), r.name, r.description, {}};
  out.permissions.reserve(r.permissions.size());
  for (const auto& p : r.permissions) out.permissions.push_back(PermissionValue(p));
  return out;
}

model::User UserValue(const models::User& u) {
  model::User out{Id(u.id), u.email, {}, Stamp(u.created_at), Stamp(u.updated_at)};
  out.roles.reserve(u.roles.size());
  for (const auto& r : u.roles) out.roles.push_back(RoleValue(r));
  return out;
}

std::vector<model::User> UserValues(const std::vector<models::User>& users) {
  std::vector<model::User> out;
  out.reserve(users.size());
  for (const auto& u : users) out.push_back(UserValue(u));
  return out;
}

model::TaskStatus TaskStatusValue(const models::TaskStatus& s);

model::Task TaskValue(const models::Task& t) {
  model::Task out;
  out.id = Id(t.id);
  out.title = t.title;
  out.content = t.content;
  out.created_by_id = Id(t.created_by_id);
  out.created_by = UserValue(t.created_by);
  out.updated_by_id = Id(t.updated_by_id);
  out.updated_by = UserValue(t.updated_by);
  if (t.assignee_id && t.assignee) {
    out.assignee_id = Id(*t.assignee_id);
    out.assignee = UserValue(*t.assignee);
  }
  if (t.status.id != 0) {
    out.status_id = Id(t.status_id);
    out.status = TaskStatusValue(t.status);
  }
  if (t.due_date) out.due_date = platform::FormatRfc3339(*t.due_date);
  out.priority = t.priority;
  out.created_at = Stamp(t.created_at);
  out.updated_at = Stamp(t.updated_at);
  return out;
}

std::vector<model::Task> TaskValues(const std::vector<models::Task>& tasks) {
  std::vector<model::Task> out;
  out.reserve(tasks.size());
  for (const auto& t : tasks) out.push_back(TaskValue(t));
  return out;
}

model::TaskStatus TaskStatusValue(const models::TaskStatus& s) {
  return {Id(s.id), s.code, s.label, TaskValues(s.tasks), Stamp(s.created_at), Stamp(s.updated_at)};
}

model::Service ServiceValue(const models::Service& s) {
  model::Service out;
  out.id = Id(s.id);
  out.name = s.name;
  if (!s.description.empty()) out.description = s.description;
  out.created_by_id = Id(s.created_by_id);
  out.created_by = UserValue(s.created_by);
  out.participants = UserValues(s.participants);
  out.tasks = TaskValues(s.tasks);
  out.created_at = Stamp(s.created_at);
  out.updated_at = Stamp(s.updated_at);
  return out;
}

model::Note NoteValue(const models::Note& n) {
  model::Note out;
  out.id = Id(n.id);
  out.title = n.title;
  out.content = n.content;
  out.user_id = Id(n.user_id);
  if (n.user.id != 0) out.user = UserValue(n.user);
  out.service_id = Id(n.service_id);
  if (n.service.id != 0) out.service = ServiceValue(n.service);
  out.created_at = Stamp(n.created_at);
  out.updated_at = Stamp(n.updated_at);
  return out;
}

model::Message MessageValue(const models::Message& m) {
  model::Message out;
  out.id = Id(m.id);
  out.sender_id = Id(m.sender_id);
  out.sender = UserValue(m.sender);
  out.content = m.content;
  out.sent_at = Stamp(m.sent_at);
  out.receivers.reserve(m.receivers.size());
  for (const auto& r : m.receivers) out.receivers.push_back(Id(r.id));
  out.receiver_objects = UserValues(m.receivers);
  out.created_at = Stamp(m.created_at);
  out.updated_at = Stamp(m.updated_at);
  return out;
}

template <class Out, class In, class Convert>
std::vector<std::shared_ptr<const Out>> Shared(const std::vector<In>& items, Convert convert) {
  std::vector<std::shared_ptr<const Out>> out;
  out.reserve(items.size());
  for (const In& item : items) out.push_back(std::make_shared<const Out>(convert(item)));
  return out;
}

}  // namespace

model::UserPtr convertUser(const models::User& user) {
  return std::make_shared<const model::User>(UserValue(user));
}

std::vector<model::UserPtr> convertUsers(const std::vector<models::User>& users) {
  return Shared<model::User>(users, UserValue);
}

model::NotePtr convertNote(const models::Note& note) {
  return std::make_shared<const model::Note>(NoteValue(note));
}

std::vector<model::NotePtr> convertNotes(const std::vector<models::Note>& notes) {
  return Shared<model::Note>(notes, NoteValue);
}

model::RolePtr convertRole(const models::Role& role) {
  return std::make_shared<const model::Role>(RoleValue(role));
}

std::vector<model::RolePtr> convertRoles(const std::vector<models::Role>& roles) {
  return Shared<model::Role>(roles, RoleValue);
}

std::vector<model::PermissionPtr> convertPermissions(const std::vector<models::Permission>& permissions) {
  return Shared<model::Permission>(permissions, PermissionValue);
}

model::ServicePtr convertService(const models::Service& service) {
  return std::make_shared<const model::Service>(ServiceValue(service));
}

std::vector<model::ServicePtr> convertServices(const std::vector<models::Service>& services) {
  return Shared<model::Service>(services, ServiceValue);
}

model::TaskStatusPtr convertTaskStatus(const models::TaskStatus& status) {
  return std::make_shared<const model::TaskStatus>(TaskStatusValue(status));
}

std::vector<model::TaskStatusPtr> convertTaskStatuses(const std::vector<models::TaskStatus>& statuses) {
  return Shared<model::TaskStatus>(statuses, TaskStatusValue);
}

model::TaskPtr convertTask(const models::Task& task) {
  return std::make_shared<const model::Task>(TaskValue(task));
}

std::vector<model::TaskPtr> convertTasks(const std::vector<models::Task>& tasks) {
  return Shared<model::Task>(tasks, TaskValue);
}

model::MessagePtr convertMessage(const models::Message& message) {
  return std::make_shared<const model::Message>(MessageValue(message));
}

std::vector<model::MessagePtr> convertMessages(const std::vector<models::Message>& messages) {
  return Shared<model::Message>(messages, MessageValue);
}

}  // namespace graph
