#pragma once
// The sixteen input builders of the mutate tool. Each reads an evaluated `input` argument leniently, by
// its record's field table: nothing is refused, and what is missing or of another kind becomes an empty
// value. None when the value is absent or not an object.
#include <optional>
#include <type_traits>

#include <string>
#include <string_view>
#include <vector>

#include "graph/model/fields.hpp"
#include "graph/model/inputs.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace mcp::tools {

using platform::graphql::Value;

// The readers the input builders share; the tools read an `id` with getString. A text, else empty.
[[nodiscard]] std::string getString(const platform::graphql::ValueObject& object, std::string_view key);
// A text, else none.
[[nodiscard]] std::optional<std::string> parseStringPtr(const platform::graphql::ValueObject& object,
                                                        std::string_view key);
// The texts of a list, others dropped; else empty.
[[nodiscard]] std::vector<std::string> parseStringSlice(const platform::graphql::ValueObject& object,
                                                        std::string_view key);

// Each member by its kind: a text by getString, an optional text by parseStringPtr, an identifier list by
// parseStringSlice.
template <class Input>
[[nodiscard]] std::optional<Input> parseInput(const Value* value) {
  if (value == nullptr || value->kind() != Value::Kind::kObject) return std::nullopt;
  const platform::graphql::ValueObject& object = value->object();
  Input input;
  model::ForEachField<Input>([&](const auto& field) {
    using Field = std::decay_t<decltype(field)>;
    auto& member = input.*field.member;
    if constexpr (Field::shape == model::Shape::kText) {
      member = getString(object, field.name);
    } else if constexpr (Field::shape == model::Shape::kOptionalText) {
      member = parseStringPtr(object, field.name);
    } else {
      static_assert(Field::shape == model::Shape::kTexts, "an input field is text or a list of identifiers");
      member = parseStringSlice(object, field.name);
    }
  });
  return input;
}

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
