#include "graph/converters.hpp"

#include <charconv>
#include <string>

#include "platform/core/time_format.hpp"

namespace graph {
namespace {

// Every record is filled where it will live (inside its make_shared block or its parent), so the
// large API records are never built aside and then moved.

std::string Id(models::Key key) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, key).ptr;
  return std::string(digits, end);
}

// Declared first so that FillAll finds every record's Fill.
void Fill(model::Permission& out, const models::Permission& p);
void Fill(model::Role& out, const models::Role& r);
void Fill(model::User& out, const models::User& u);
void Fill(model::Task& out, const models::Task& t);

template <class Out, class In>
void FillAll(std::vector<Out>& out, const std::vector<In>& items) {
  out.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) Fill(out[i], items[i]);
}

void Fill(model::Permission& out, const models::Permission& p) {
  out.id = Id(p.id);
  out.code = p.code;
  out.description = p.description;
}

void Fill(model::Role& out, const models::Role& r) {
  out.id = Id(r.id);
  out.name = r.name;
  out.description = r.description;
  FillAll(out.permissions, r.permissions);
}

void Fill(model::User& out, const models::User& u) {
  out.id = Id(u.id);
  out.email = u.email;
  FillAll(out.roles, u.roles);
  out.created_at = model::Timestamp(u.created_at);
  out.updated_at = model::Timestamp(u.updated_at);
}

void Fill(model::TaskStatus& out, const models::TaskStatus& s) {
  out.id = Id(s.id);
  out.code = s.code;
  out.label = s.label;
  FillAll(out.tasks, s.tasks);
  out.created_at = model::Timestamp(s.created_at);
  out.updated_at = model::Timestamp(s.updated_at);
}

void Fill(model::Task& out, const models::Task& t) {
  out.id = Id(t.id);
  out.title = t.title;
  out.content = t.content;
  out.created_by_id = Id(t.created_by_id);
  Fill(out.created_by, *t.created_by);
  out.updated_by_id = Id(t.updated_by_id);
  Fill(out.updated_by, *t.updated_by);
  if (t.assignee_id && t.assignee) {
    out.assignee_id = Id(*t.assignee_id);
    Fill(out.assignee.emplace(), *t.assignee);
  }
  if (t.status->id != 0) {
    out.status_id = Id(t.status_id);
    Fill(out.status.emplace(), *t.status);
  }
  if (t.due_date) out.due_date = platform::FormatRfc3339(*t.due_date);
  out.priority = t.priority;
  out.created_at = model::Timestamp(t.created_at);
  out.updated_at = model::Timestamp(t.updated_at);
}

void Fill(model::Service& out, const models::Service& s) {
  out.id = Id(s.id);
  out.name = s.name;
  if (!s.description.empty()) out.description = s.description;
  out.created_by_id = Id(s.created_by_id);
  Fill(out.created_by, *s.created_by);
  FillAll(out.participants, s.participants);
  FillAll(out.tasks, s.tasks);
  out.created_at = model::Timestamp(s.created_at);
  out.updated_at = model::Timestamp(s.updated_at);
}

void Fill(model::Note& out, const models::Note& n) {
  out.id = Id(n.id);
  out.title = n.title;
  out.content = n.content;
  out.user_id = Id(n.user_id);
  if (n.user->id != 0) Fill(out.user.emplace(), *n.user);
  out.service_id = Id(n.service_id);
  if (n.service->id != 0) Fill(out.service.emplace(), *n.service);
  out.created_at = model::Timestamp(n.created_at);
  out.updated_at = model::Timestamp(n.updated_at);
}

void Fill(model::Message& out, const models::Message& m) {
  out.id = Id(m.id);
  out.sender_id = Id(m.sender_id);
  Fill(out.sender, *m.sender);
  out.content = m.content;
  out.sent_at = model::Timestamp(m.sent_at);
  out.receivers.reserve(m.receivers.size());
  for (const auto& r : m.receivers) out.receivers.push_back(Id(r.id));
  FillAll(out.receiver_objects, m.receivers);
  out.created_at = model::Timestamp(m.created_at);
  out.updated_at = model::Timestamp(m.updated_at);
}

template <class Out, class In>
std::shared_ptr<const Out> One(const In& item) {
  auto record = std::make_shared<Out>();
  Fill(*record, item);
  return record;
}

template <class Out, class In>
std::vector<std::shared_ptr<const Out>> Shared(const std::vector<In>& items) {
  std::vector<std::shared_ptr<const Out>> out;
  out.reserve(items.size());
  for (const In& item : items) out.push_back(One<Out>(item));
  return out;
}

}  // namespace

model::UserPtr convertUser(const models::User& user) { return One<model::User>(user); }

std::vector<model::UserPtr> convertUsers(const std::vector<models::User>& users) {
  return Shared<model::User>(users);
}

model::NotePtr convertNote(const models::Note& note) { return One<model::Note>(note); }

std::vector<model::NotePtr> convertNotes(const std::vector<models::Note>& notes) {
  return Shared<model::Note>(notes);
}

model::RolePtr convertRole(const models::Role& role) { return One<model::Role>(role); }

std::vector<model::RolePtr> convertRoles(const std::vector<models::Role>& roles) {
  return Shared<model::Role>(roles);
}

std::vector<model::PermissionPtr> convertPermissions(const std::vector<models::Permission>& permissions) {
  return Shared<model::Permission>(permissions);
}

model::ServicePtr convertService(const models::Service& service) { return One<model::Service>(service); }

std::vector<model::ServicePtr> convertServices(const std::vector<models::Service>& services) {
  return Shared<model::Service>(services);
}

model::TaskStatusPtr convertTaskStatus(const models::TaskStatus& status) {
  return One<model::TaskStatus>(status);
}

std::vector<model::TaskStatusPtr> convertTaskStatuses(const std::vector<models::TaskStatus>& statuses) {
  return Shared<model::TaskStatus>(statuses);
}

model::TaskPtr convertTask(const models::Task& task) { return One<model::Task>(task); }

std::vector<model::TaskPtr> convertTasks(const std::vector<models::Task>& tasks) {
  return Shared<model::Task>(tasks);
}

model::MessagePtr convertMessage(const models::Message& message) { return One<model::Message>(message); }

std::vector<model::MessagePtr> convertMessages(const std::vector<models::Message>& messages) {
  return Shared<model::Message>(messages);
}

}  // namespace graph
