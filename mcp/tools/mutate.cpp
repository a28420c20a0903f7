#include "mcp/tools/mutate.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mcp/tools/inputs.hpp"
#include "mcp/tools/operations.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::ValueObject;
using graph::MutationResolver;

using MutationField = std::function<FieldOutcome(const platform::Context&, const MutationResolver&,
                                                 const ValueObject& args, std::string_view name)>;

template <class Input>
using Builder = std::optional<Input> (*)(const Value*);

FieldOutcome MissingInput(std::string_view name) {
  return Failure("missing or invalid input for " + std::string(name));
}

// The input is built before the operation runs, so a missing one is reported even to a caller that
// could not have made the change.
template <class Input, class Out>
MutationField Create(platform::Result<Out> (MutationResolver::*op)(const platform::Context&, const Input&)
                         const,
                     Builder<Input> build) {
  return [op, build](const platform::Context& ctx, const MutationResolver& m, const ValueObject& args,
                     std::string_view name) {
    auto input = build(args.Find("input"));
    if (!input) return MissingInput(name);
    return Written((m.*op)(ctx, *input));
  };
}

template <class Input, class Out>
MutationField Update(platform::Result<Out> (MutationResolver::*op)(const platform::Context&, std::string_view,
                                                                   const Input&) const,
                     Builder<Input> build) {
  return [op, build](const platform::Context& ctx, const MutationResolver& m, const ValueObject& args,
                     std::string_view name) {
    const std::string id = getString(args, "id");
    auto input = build(args.Find("input"));
    if (!input) return MissingInput(name);
    return Written((m.*op)(ctx, id, *input));
  };
}

MutationField Delete(platform::Result<bool> (MutationResolver::*op)(const platform::Context&,
                                                                    std::string_view) const) {
  return [op](const platform::Context& ctx, const MutationResolver& m, const ValueObject& args,
              std::string_view) { return Written((m.*op)(ctx, getString(args, "id"))); };
}

const std::unordered_map<std::string_view, MutationField>& MutationFields() {
  using M = MutationResolver;
  static const std::unordered_map<std::string_view, MutationField> fields = {
      {"createUser", Create(&M::CreateUser, &parseNewUser)},
      {"updateUser", Update(&M::UpdateUser, &parseUpdateUserInput)},
      {"deleteUser", Delete(&M::DeleteUser)},
      {"createNote", Create(&M::CreateNote, &parseNewNote)},
      {"updateNote", Update(&M::UpdateNote, &parseUpdateNoteInput)},
      {"deleteNote", Delete(&M::DeleteNote)},
      {"createRole", Create(&M::CreateRole, &parseNewRole)},
      {"updateRole", Update(&M::UpdateRole, &parseUpdateRoleInput)},
      {"deleteRole", Delete(&M::DeleteRole)},
      {"createPermission", Create(&M::CreatePermission, &parseNewPermission)},
      {"updatePermission", Update(&M::UpdatePermission, &parseUpdatePermissionInput)},
      {"deletePermission", Delete(&M::DeletePermission)},
      {"createService", Create(&M::CreateService, &parseNewService)},
      {"updateService", Update(&M::UpdateService, &parseUpdateServiceInput)},
      {"deleteService", Delete(&M::DeleteService)},
      {"createTask", Create(&M::CreateTask, &parseNewTask)},
      {"updateTask", Update(&M::UpdateTask, &parseUpdateTaskInput)},
      {"deleteTask", Delete(&M::DeleteTask)},
      {"createTaskStatus", Create(&M::CreateTaskStatus, &parseNewTaskStatus)},
      {"updateTaskStatus", Update(&M::UpdateTaskStatus, &parseUpdateTaskStatusInput)},
      {"deleteTaskStatus", Delete(&M::DeleteTaskStatus)},
      {"createMessage", Create(&M::CreateMessage, &parseNewMessage)},
      {"updateMessage", Update(&M::UpdateMessage, &parseUpdateMessageInput)},
      {"deleteMessage", Delete(&M::DeleteMessage)},
  };
  return fields;
}

}  // namespace

CallToolResult Mutate(const platform::Context& ctx, graph::Resolver& resolver, const gql::Schema& schema,
                      const ValueObject* arguments) {
  return Mutate(ctx, *resolver.Mutation(), schema, arguments);
}

CallToolResult Mutate(const platform::Context& ctx, const MutationResolver& mutations,
                      const gql::Schema& schema, const ValueObject* arguments) {
  static constexpr ToolTexts kTexts{"mutation", "Missing required 'mutation' parameter",
                                    "Mutation parse error: "};
  return RunDocument(schema, arguments, kTexts, gql::ast::OperationType::kMutation,
                     [&](const gql::ast::Field& field, const ValueObject& args) {
                       auto at = MutationFields().find(field.name.value);
                       if (at == MutationFields().end()) {
                         return Failure("unknown mutation: " + std::string(field.name.value));
                       }
                       return at->second(ctx, mutations, args, field.name.value);
                     });
}

}  // namespace mcp::tools
