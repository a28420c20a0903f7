#pragma once
// The sixteen input builders of the mutate tool. Each reads an evaluated `input` argument leniently:
// nothing is refused, and what is missing or of another kind becomes an empty value. None when the
// value is absent or not an object.
#include <optional>

#include "graph/model/inputs.hpp"
#include "platform/graphql/value/value.hpp"

namespace mcp::tools {

using platform::graphql::Value;

[[nodiscard]] std::optional<model::NewUser> parseNewUser(const Value* value);
[[nodiscard]] std::optional<model::UpdateUserInput> parseUpdateUserInput(const Value* value);
[[nodiscard]] std::optional<model::NewNote> parseNewNote(const Value* value);
[[nodiscard]] std::optional<model::UpdateNoteInput> parseUpdateNoteInput(const Value* value);
[[nodiscard]] std::optional<model::NewRole> parseNewRole(const Value* value);
[[nodiscard]] std::optional<model::UpdateRoleInput> parseUpdateRoleInput(const Value* value);
[[nodiscard]] std::optional<model::NewPermission> parseNewPermission(const Value* value);
[[nodiscard]] std::optional<model::UpdatePermissionInput> parseUpdatePermissionInput(const Value* value);
[[nodiscard]] std::optional<model::NewService> parseNewService(const Value* value);
[[nodiscard]] std::optional<model::UpdateServiceInput> parseUpdateServiceInput(const Value* value);
[[nodiscard]] std::optional<model::NewTask> parseNewTask(const Value* value);
[[nodiscard]] std::optional<model::UpdateTaskInput> parseUpdateTaskInput(const Value* value);
[[nodiscard]] std::optional<model::NewTaskStatus> parseNewTaskStatus(const Value* value);
[[nodiscard]] std::optional<model::UpdateTaskStatusInput> parseUpdateTaskStatusInput(const Value* value);
[[nodiscard]] std::optional<model::NewMessage> parseNewMessage(const Value* value);
[[nodiscard]] std::optional<model::UpdateMessageInput> parseUpdateMessageInput(const Value* value);

}  // namespace mcp::tools
