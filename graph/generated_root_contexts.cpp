// The field contexts of the 45 root fields, the decoding of their arguments, and the child lookups they
// carry.
#include <exception>

#include "graph/generated_context.hpp"
#include "platform/graphql/execution/arguments.hpp"

namespace graph {
namespace {

using E = executionContext;

}  // namespace

FieldContextResult executionContext::RootFieldContext(const Context& ctx, const CollectedField& field,
                                                      std::string_view object, gql::ChildLookup child,
                                                      ArgsDecoder decoder) {
  gql::FieldContext fc;
  fc.object = object;
  fc.field = &field;
  fc.is_method = true;
  fc.is_resolver = true;
  fc.child = std::move(child);
  if (decoder == nullptr) return {std::move(fc), std::nullopt};
  const Context installed = gql::WithFieldContext(ctx, fc);
  try {
    gql::Outcome<gql::ValueObject> raw = gql::RawArguments(*op_, field);
    if (!raw.ok()) {
      gql::AddErrors(installed, raw.errors());
      return {std::move(fc), raw.errors().front()};
    }
    Args decoded = (this->*decoder)(installed, *raw);
    if (!decoded.ok()) {
      gql::AddErrors(installed, decoded.errors());
      return {std::move(fc), decoded.errors().front()};
    }
    fc.args = std::make_shared<const gql::ArgumentMap>(std::move(decoded).value());
    return {std::move(fc), std::nullopt};
  } catch (...) {
    gql::GraphQLError error = gql::ErrorOnPath(installed, op_->Recover(installed, std::current_exception()));
    gql::AddError(installed, error);
    return {std::move(fc), std::move(error)};
  }
}

FieldContextResult executionContext::ObjectFieldContext(std::string_view object, const CollectedField& field,
                                                        gql::ChildLookup child) {
  gql::FieldContext fc;
  fc.object = object;
  fc.field = &field;
  fc.child = std::move(child);
  return {std::move(fc), std::nullopt};
}

// ---- Root field contexts
// -----------------------------------------------------------------------------------

FieldContextResult executionContext::fieldContext_Query_users(const Context& ctx,
                                                              const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kUserType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_user(const Context& ctx,
                                                             const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kUserType), &E::field_Query_user_args);
}

FieldContextResult executionContext::fieldContext_Query_notes(const Context& ctx,
                                                              const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kNoteType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_note(const Context& ctx,
                                                             const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kNoteType), &E::field_Query_note_args);
}

FieldContextResult executionContext::fieldContext_Query_roles(const Context& ctx,
                                                              const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kRoleType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_role(const Context& ctx,
                                                             const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kRoleType), &E::field_Query_role_args);
}

FieldContextResult executionContext::fieldContext_Query_permissions(const Context& ctx,
                                                                    const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kPermissionType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_permission(const Context& ctx,
                                                                   const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kPermissionType), &E::field_Query_permission_args);
}

FieldContextResult executionContext::fieldContext_Query_services(const Context& ctx,
                                                                 const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kServiceType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_service(const Context& ctx,
                                                                const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kServiceType), &E::field_Query_service_args);
}

FieldContextResult executionContext::fieldContext_Query_tasks(const Context& ctx,
                                                              const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kTaskType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_task(const Context& ctx,
                                                             const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kTaskType), &E::field_Query_task_args);
}

FieldContextResult executionContext::fieldContext_Query_taskStatuses(const Context& ctx,
                                                                     const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kTaskStatusType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_taskStatus(const Context& ctx,
                                                                   const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kTaskStatusType), &E::field_Query_taskStatus_args);
}

FieldContextResult executionContext::fieldContext_Query_messages(const Context& ctx,
                                                                 const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kMessageType), nullptr);
}

FieldContextResult executionContext::fieldContext_Query_message(const Context& ctx,
                                                                const CollectedField& field) {
  return RootFieldContext(ctx, field, "Query", LookupOf(kMessageType), &E::field_Query_message_args);
}

FieldContextResult executionContext::fieldContext_Mutation_login(const Context& ctx,
                                                                 const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kAuthPayloadType), &E::field_Mutation_login_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createUser(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kUserType), &E::field_Mutation_createUser_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateUser(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kUserType), &E::field_Mutation_updateUser_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteUser(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteUser_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createNote(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kNoteType), &E::field_Mutation_createNote_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateNote(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kNoteType), &E::field_Mutation_updateNote_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteNote(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteNote_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createRole(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kRoleType), &E::field_Mutation_createRole_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateRole(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kRoleType), &E::field_Mutation_updateRole_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteRole(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteRole_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createPermission(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kPermissionType),
                          &E::field_Mutation_createPermission_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updatePermission(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kPermissionType),
                          &E::field_Mutation_updatePermission_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deletePermission(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deletePermission_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createService(const Context& ctx,
                                                                         const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kServiceType),
                          &E::field_Mutation_createService_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateService(const Context& ctx,
                                                                         const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kServiceType),
                          &E::field_Mutation_updateService_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteService(const Context& ctx,
                                                                         const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteService_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createTask(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kTaskType), &E::field_Mutation_createTask_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateTask(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kTaskType), &E::field_Mutation_updateTask_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteTask(const Context& ctx,
                                                                      const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteTask_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createTaskStatus(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kTaskStatusType),
                          &E::field_Mutation_createTaskStatus_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateTaskStatus(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kTaskStatusType),
                          &E::field_Mutation_updateTaskStatus_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteTaskStatus(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteTaskStatus_args);
}

FieldContextResult executionContext::fieldContext_Mutation_createMessage(const Context& ctx,
                                                                         const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kMessageType),
                          &E::field_Mutation_createMessage_args);
}

FieldContextResult executionContext::fieldContext_Mutation_updateMessage(const Context& ctx,
                                                                         const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", LookupOf(kMessageType),
                          &E::field_Mutation_updateMessage_args);
}

FieldContextResult executionContext::fieldContext_Mutation_deleteMessage(const Context& ctx,
                                                                         const CollectedField& field) {
  return RootFieldContext(ctx, field, "Mutation", RefuseChildren("Boolean"),
                          &E::field_Mutation_deleteMessage_args);
}

FieldContextResult executionContext::fieldContext_Subscription_taskCreated(const Context& ctx,
                                                                           const CollectedField& field) {
  return RootFieldContext(ctx, field, "Subscription", LookupOf(kTaskType), nullptr);
}

FieldContextResult executionContext::fieldContext_Subscription_taskUpdated(const Context& ctx,
                                                                           const CollectedField& field) {
  return RootFieldContext(ctx, field, "Subscription", LookupOf(kTaskType), nullptr);
}

FieldContextResult executionContext::fieldContext_Subscription_taskDeleted(const Context& ctx,
                                                                           const CollectedField& field) {
  return RootFieldContext(ctx, field, "Subscription", LookupOf(kTaskType), nullptr);
}

FieldContextResult executionContext::fieldContext_Subscription_messageAdded(const Context& ctx,
                                                                            const CollectedField& field) {
  return RootFieldContext(ctx, field, "Subscription", LookupOf(kMessageType), nullptr);
}

// ---- Argument decoders
// -------------------------------------------------------------------------------------

executionContext::Args executionContext::field_Query_user_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_note_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_role_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_permission_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_service_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_task_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_taskStatus_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Query_message_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_login_args(const Context& ctx, const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("email", &E::unmarshalNString2string),
                    Arg("password", &E::unmarshalNString2string));
}

executionContext::Args executionContext::field_Mutation_createUser_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewUser));
}

executionContext::Args executionContext::field_Mutation_updateUser_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateUserInput));
}

executionContext::Args executionContext::field_Mutation_deleteUser_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createNote_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewNote));
}

executionContext::Args executionContext::field_Mutation_updateNote_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateNoteInput));
}

executionContext::Args executionContext::field_Mutation_deleteNote_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createRole_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewRole));
}

executionContext::Args executionContext::field_Mutation_updateRole_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateRoleInput));
}

executionContext::Args executionContext::field_Mutation_deleteRole_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createPermission_args(const Context& ctx,
                                                                              const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewPermission));
}

executionContext::Args executionContext::field_Mutation_updatePermission_args(const Context& ctx,
                                                                              const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdatePermissionInput));
}

executionContext::Args executionContext::field_Mutation_deletePermission_args(const Context& ctx,
                                                                              const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createService_args(const Context& ctx,
                                                                           const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewService));
}

executionContext::Args executionContext::field_Mutation_updateService_args(const Context& ctx,
                                                                           const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateServiceInput));
}

executionContext::Args executionContext::field_Mutation_deleteService_args(const Context& ctx,
                                                                           const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createTask_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewTask));
}

executionContext::Args executionContext::field_Mutation_updateTask_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateTaskInput));
}

executionContext::Args executionContext::field_Mutation_deleteTask_args(const Context& ctx,
                                                                        const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createTaskStatus_args(const Context& ctx,
                                                                              const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewTaskStatus));
}

executionContext::Args executionContext::field_Mutation_updateTaskStatus_args(const Context& ctx,
                                                                              const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateTaskStatusInput));
}

executionContext::Args executionContext::field_Mutation_deleteTaskStatus_args(const Context& ctx,
                                                                              const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

executionContext::Args executionContext::field_Mutation_createMessage_args(const Context& ctx,
                                                                           const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("input", &E::unmarshalNNewMessage));
}

executionContext::Args executionContext::field_Mutation_updateMessage_args(const Context& ctx,
                                                                           const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string),
                    Arg("input", &E::unmarshalNUpdateMessageInput));
}

executionContext::Args executionContext::field_Mutation_deleteMessage_args(const Context& ctx,
                                                                           const RawArgs& raw) {
  return DecodeArgs(ctx, raw, Arg("id", &E::unmarshalNID2string));
}

}  // namespace graph
