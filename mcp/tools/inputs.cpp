#include "mcp/tools/inputs.hpp"

#include "mcp/tools/operations.hpp"

namespace mcp::tools {
namespace {

using platform::graphql::ValueObject;

const ValueObject* ObjectOf(const Value* value) {
  return value != nullptr && value->kind() == Value::Kind::kObject ? &value->object() : nullptr;
}

}  // namespace

std::optional<model::NewUser> parseNewUser(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewUser{getString(*o, "email"), getString(*o, "password"), parseStringSlice(*o, "roles")};
}

std::optional<model::UpdateUserInput> parseUpdateUserInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateUserInput{parseStringPtr(*o, "email"), parseStringPtr(*o, "password"),
                                parseStringSlice(*o, "roles")};
}

std::optional<model::NewNote> parseNewNote(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewNote{getString(*o, "title"), getString(*o, "content"), getString(*o, "userId"),
                        getString(*o, "serviceId")};
}

std::optional<model::UpdateNoteInput> parseUpdateNoteInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateNoteInput{parseStringPtr(*o, "title"), parseStringPtr(*o, "content"),
                                parseStringPtr(*o, "userId"), parseStringPtr(*o, "serviceId")};
}

std::optional<model::NewRole> parseNewRole(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewRole{getString(*o, "name"), getString(*o, "description"),
                        parseStringSlice(*o, "permissions")};
}

std::optional<model::UpdateRoleInput> parseUpdateRoleInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateRoleInput{parseStringPtr(*o, "name"), parseStringPtr(*o, "description"),
                                parseStringSlice(*o, "permissions")};
}

std::optional<model::NewPermission> parseNewPermission(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewPermission{getString(*o, "code"), getString(*o, "description")};
}

std::optional<model::UpdatePermissionInput> parseUpdatePermissionInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdatePermissionInput{parseStringPtr(*o, "code"), parseStringPtr(*o, "description")};
}

std::optional<model::NewService> parseNewService(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewService{getString(*o, "name"), parseStringPtr(*o, "description"),
                           getString(*o, "createdById"), parseStringSlice(*o, "participants")};
}

std::optional<model::UpdateServiceInput> parseUpdateServiceInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateServiceInput{parseStringPtr(*o, "name"), parseStringPtr(*o, "description"),
                                   parseStringPtr(*o, "createdById"), parseStringSlice(*o, "participants")};
}

std::optional<model::NewTask> parseNewTask(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewTask{getString(*o, "title"),         getString(*o, "content"),
                        getString(*o, "createdById"),   parseStringPtr(*o, "assigneeId"),
                        parseStringPtr(*o, "statusId"), parseStringPtr(*o, "dueDate"),
                        getString(*o, "priority")};
}

std::optional<model::UpdateTaskInput> parseUpdateTaskInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateTaskInput{parseStringPtr(*o, "title"),       parseStringPtr(*o, "content"),
                                parseStringPtr(*o, "createdById"), parseStringPtr(*o, "assigneeId"),
                                parseStringPtr(*o, "statusId"),    parseStringPtr(*o, "dueDate"),
                                parseStringPtr(*o, "priority")};
}

std::optional<model::NewTaskStatus> parseNewTaskStatus(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewTaskStatus{getString(*o, "code"), getString(*o, "label")};
}

std::optional<model::UpdateTaskStatusInput> parseUpdateTaskStatusInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateTaskStatusInput{parseStringPtr(*o, "code"), parseStringPtr(*o, "label")};
}

std::optional<model::NewMessage> parseNewMessage(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::NewMessage{getString(*o, "content"), parseStringSlice(*o, "receivers")};
}

std::optional<model::UpdateMessageInput> parseUpdateMessageInput(const Value* value) {
  const ValueObject* o = ObjectOf(value);
  if (o == nullptr) return std::nullopt;
  return model::UpdateMessageInput{parseStringPtr(*o, "content"), parseStringSlice(*o, "receivers")};
}

}  // namespace mcp::tools
