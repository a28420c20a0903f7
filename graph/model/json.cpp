#include "graph/model/json.hpp"

#include "platform/core/json_writer.hpp"

namespace model {
namespace {

template <class T>
void WriteList(platform::JsonWriter& w, const std::vector<T>& items) {
  w.BeginArray();
  for (const T& item : items) WriteJson(w, item);
  w.EndArray();
}

void WriteTexts(platform::JsonWriter& w, const std::vector<std::string>& texts) {
  w.BeginArray();
  for (const std::string& t : texts) w.String(t);
  w.EndArray();
}

// A related record; null where there is none.
template <class T>
void WriteRelated(platform::JsonWriter& w, const T* related) {
  if (related != nullptr) {
    WriteJson(w, *related);
  } else {
    w.Null();
  }
}

template <class T>
std::string Text(const T& record, int indent) {
  platform::JsonWriter w(indent);
  WriteJson(w, record);
  return w.Take();
}

}  // namespace

void WriteJson(platform::JsonWriter& w, const User& user) {
  w.BeginObject();
  w.Key("id").String(user.id);
  w.Key("email").String(user.email);
  w.Key("roles");
  WriteList(w, user.roles);
  w.Key("createdAt").String(user.created_at.Text());
  w.Key("updatedAt").String(user.updated_at.Text());
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const Role& role) {
  w.BeginObject();
  w.Key("id").String(role.id);
  w.Key("name").String(role.name);
  w.Key("description").String(role.description);
  w.Key("permissions");
  WriteList(w, role.permissions);
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const Permission& permission) {
  w.BeginObject();
  w.Key("id").String(permission.id);
  w.Key("code").String(permission.code);
  w.Key("description").String(permission.description);
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const Note& note) {
  w.BeginObject();
  w.Key("id").String(note.id);
  w.Key("title").String(note.title);
  w.Key("content").String(note.content);
  w.Key("userId").String(note.user_id);
  w.Key("user");
  WriteRelated(w, note.user);
  w.Key("serviceId").String(note.service_id);
  w.Key("service");
  WriteRelated(w, note.service);
  w.Key("createdAt").String(note.created_at.Text());
  w.Key("updatedAt").String(note.updated_at.Text());
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const Service& service) {
  w.BeginObject();
  w.Key("id").String(service.id);
  w.Key("name").String(service.name);
  if (service.description) w.Key("description").String(*service.description);
  w.Key("createdById").String(service.created_by_id);
  w.Key("createdBy");
  WriteRelated(w, service.created_by);
  w.Key("participants");
  WriteList(w, service.participants);
  w.Key("tasks");
  WriteList(w, service.tasks);
  w.Key("createdAt").String(service.created_at.Text());
  w.Key("updatedAt").String(service.updated_at.Text());
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const Task& task) {
  w.BeginObject();
  w.Key("id").String(task.id);
  w.Key("title").String(task.title);
  w.Key("content").String(task.content);
  w.Key("createdById").String(task.created_by_id);
  w.Key("createdBy");
  WriteRelated(w, task.created_by);
  w.Key("updatedById").String(task.updated_by_id);
  w.Key("updatedBy");
  WriteRelated(w, task.updated_by);
  if (task.assignee_id) w.Key("assigneeId").String(*task.assignee_id);
  if (task.assignee) {
    w.Key("assignee");
    WriteJson(w, *task.assignee);
  }
  if (task.status_id) w.Key("statusId").String(*task.status_id);
  if (task.status) {
    w.Key("status");
    WriteJson(w, *task.status);
  }
  if (task.due_date) w.Key("dueDate").String(*task.due_date);
  w.Key("priority").String(task.priority);
  w.Key("createdAt").String(task.created_at.Text());
  w.Key("updatedAt").String(task.updated_at.Text());
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const TaskStatus& status) {
  w.BeginObject();
  w.Key("id").String(status.id);
  w.Key("code").String(status.code);
  w.Key("label").String(status.label);
  w.Key("tasks");
  WriteList(w, status.tasks);
  w.Key("createdAt").String(status.created_at.Text());
  w.Key("updatedAt").String(status.updated_at.Text());
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const Message& message) {
  w.BeginObject();
  w.Key("id").String(message.id);
  w.Key("senderId").String(message.sender_id);
  w.Key("sender");
  WriteRelated(w, message.sender);
  w.Key("content").String(message.content);
  w.Key("sentAt").String(message.sent_at.Text());
  w.Key("receivers");
  WriteTexts(w, message.receivers);
  w.Key("receiverObjects");
  WriteList(w, message.receiver_objects);
  w.Key("createdAt").String(message.created_at.Text());
  w.Key("updatedAt").String(message.updated_at.Text());
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const AuthPayload& payload) {
  w.BeginObject();
  w.Key("token").String(payload.token);
  w.Key("user");
  WriteRelated(w, payload.user.get());
  w.EndObject();
}

std::string ToJson(const User& user, int indent) { return Text(user, indent); }
std::string ToJson(const Role& role, int indent) { return Text(role, indent); }
std::string ToJson(const Permission& permission, int indent) { return Text(permission, indent); }
std::string ToJson(const Note& note, int indent) { return Text(note, indent); }
std::string ToJson(const Service& service, int indent) { return Text(service, indent); }
std::string ToJson(const Task& task, int indent) { return Text(task, indent); }
std::string ToJson(const TaskStatus& status, int indent) { return Text(status, indent); }
std::string ToJson(const Message& message, int indent) { return Text(message, indent); }
std::string ToJson(const AuthPayload& payload, int indent) { return Text(payload, indent); }

}  // namespace model
