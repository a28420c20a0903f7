/*
 * Reads evaluated GraphQL input objects into typed records. Three readers find a key and check the
 * value's kind before touching its payload; the header's parseInput picks one of them for each
 * field of a record, and the builders at the end fix the record type.
 */
#include "mcp/tools/inputs.hpp"

namespace mcp::tools {

using platform::graphql::ValueObject;

// A missing key, a null, a number and an empty text all come back as "", so a caller that must
// tell absent from empty needs parseStringPtr.
std::string getString(const ValueObject& object, std::string_view key) {
  const Value* value = object.Find(key);
  return value != nullptr && value->kind() == Value::Kind::kString ? value->text() : std::string();
}

// A present "" stays an engaged optional holding ""; an explicit null gives none, just as a
// missing key does.
std::optional<std::string> parseStringPtr(const ValueObject& object, std::string_view key) {
  const Value* value = object.Find(key);
  if (value == nullptr || value->kind() != Value::Kind::kString) return std::nullopt;
  return value->text();
}

// Order and duplicates are kept, but dropped items shift the rest: ["1", 2, "3"] gives ["1", "3"].
std::vector<std::string> parseStringSlice(const ValueObject& object, std::string_view key) {
  std::vector<std::string> texts;
  const Value* value = object.Find(key);
  // A lone text is not wrapped into a list of one; it gives an empty list.
  if (value == nullptr || value->kind() != Value::Kind::kList) return texts;
  for (const Value& item : value->list()) {
    if (item.kind() == Value::Kind::kString) texts.push_back(item.text());
  }
  return texts;
}

// From here on the record type alone decides the result, since parseInput walks that record's
// field table.
std::optional<model::NewUser> parseNewUser(const Value* v) { return parseInput<model::NewUser>(v); }
std::optional<model::UpdateUserInput> parseUpdateUserInput(const Value* v) {
  return parseInput<model::UpdateUserInput>(v);
}
std::optional<model::NewNote> parseNewNote(const Value* v) { return parseInput<model::NewNote>(v); }
std::optional<model::UpdateNoteInput> parseUpdateNoteInput(const Value* v) {
  return parseInput<model::UpdateNoteInput>(v);
}
std::optional<model::NewRole> parseNewRole(const Value* v) { return parseInput<model::NewRole>(v); }
std::optional<model::UpdateRoleInput> parseUpdateRoleInput(const Value* v) {
  return parseInput<model::UpdateRoleInput>(v);
}
std::optional<model::NewPermission> parseNewPermission(const Value* v) {
  return parseInput<model::NewPermission>(v);
}
std::optional<model::UpdatePermissionInput> parseUpdatePermissionInput(const Value* v) {
  return parseInput<model::UpdatePermissionInput>(v);
}
std::optional<model::NewService> parseNewService(const Value* v) { return parseInput<model::NewService>(v); }
std::optional<model::UpdateServiceInput> parseUpdateServiceInput(const Value* v) {
  return parseInput<model::UpdateServiceInput>(v);
}
std::optional<model::NewTask> parseNewTask(const Value* v) { return parseInput<model::NewTask>(v); }
std::optional<model::UpdateTaskInput> parseUpdateTaskInput(const Value* v) {
  return parseInput<model::UpdateTaskInput>(v);
}
std::optional<model::NewTaskStatus> parseNewTaskStatus(const Value* v) {
  return parseInput<model::NewTaskStatus>(v);
}
std::optional<model::UpdateTaskStatusInput> parseUpdateTaskStatusInput(const Value* v) {
  return parseInput<model::UpdateTaskStatusInput>(v);
}
std::optional<model::NewMessage> parseNewMessage(const Value* v) { return parseInput<model::NewMessage>(v); }
std::optional<model::UpdateMessageInput> parseUpdateMessageInput(const Value* v) {
  return parseInput<model::UpdateMessageInput>(v);
}

}  // namespace mcp::tools
