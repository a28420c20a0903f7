// The field contexts of the 45 root fields and the decoders of their arguments, under the names they have
// in their own right (made from the root tables, graph/root_fields.hpp), and how a field context is made.
#include <exception>

#include "graph/generated_context.hpp"
#include "platform/graphql/execution/raw_arguments.hpp"

namespace graph {
namespace {

using E = executionContext;
using C = const Context&;
using CF = const CollectedField&;
using FC = FieldContextResult;
using Q = QueryResolver;
using M = MutationResolver;
using Sub = SubscriptionResolver;

// Turns a field name, given as a template argument, into its index in View's table. The index is a
// template argument too, so the lookup is done while compiling and costs nothing per request.
template <class View, model::FieldName Name>
FC ContextOf(E& ec, C ctx, CF field) {
  return ec.RootFieldContextOf<View, RootIndexOf<View>(Name.view())>(ctx, field);
}

// The decoder twin of ContextOf: the same View and name give the same index in both, so a field's
// context and its decoder cannot drift apart.
template <class View, model::FieldName Name>
E::Args ArgsOf(E& ec, C ctx, const E::RawArgs& raw) {
  return ec.RootArgsOf<View, RootIndexOf<View>(Name.view())>(ctx, raw);
}

}  // namespace

// Hands back a context on failure too, so a caller must look at the error beside it before relying
// on the arguments. A failure is both added through the installed context and returned.
FieldContextResult executionContext::RootFieldContext(const Context& ctx, const CollectedField& field,
                                                      std::string_view object, gql::ChildLookup child,
                                                      ArgsDecoder decoder) {
  gql::FieldContext fc;
  fc.object = object;
  // Only the address is kept, so the collected field must outlive the context made here.
  fc.field = &field;
  // Root fields are marked as resolver methods; ObjectFieldContext leaves both flags at their
  // defaults, which the tests expect to be false.
  fc.is_method = true;
  fc.is_resolver = true;
  fc.child = std::move(child);
  // A field without a decoder is finished here: its context goes out with args untouched, and the
  // document's arguments are not read.
  if (decoder == nullptr) return {std::move(fc), std::nullopt};
  // Installed before any argument is read, so that errors from reading or decoding are recorded at
  // this field.
  const Context installed = gql::WithFieldContext(ctx, fc);
  try {
    gql::Outcome<gql::ValueObject> raw = gql::RawArguments(*op_, field);
    // All the errors are added, but the result has room for one, so the first is returned. front()
    // needs a failed outcome to carry at least one error.
    if (!raw.ok()) {
      gql::AddErrors(installed, raw.errors());
      return {std::move(fc), raw.errors().front()};
    }
    // The decoder is a pointer to a member function, hence the call through this. It gets the
    // installed context so that its errors start from this field's path.
    Args decoded = (this->*decoder)(installed, *raw);
    // Treated like a failure to read the arguments: args stays unset, so the returned context
    // shows no half-decoded set.
    if (!decoded.ok()) {
      gql::AddErrors(installed, decoded.errors());
      return {std::move(fc), decoded.errors().front()};
    }
    // Reached only when both steps succeeded. The map is shared and const, so several holders can
    // refer to it and none can change it.
    fc.args = std::make_shared<const gql::ArgumentMap>(std::move(decoded).value());
    return {std::move(fc), std::nullopt};
  } catch (...) {
    // An exception from either step becomes an error of this field instead of leaving the method.
    // std::current_exception has to be called inside the handler, while the exception is still the
    // one being handled.
    gql::GraphQLError error = gql::ErrorOnPath(installed, op_->Recover(installed, std::current_exception()));
    // Added before the move on the next line; the other way round an emptied error would be
    // recorded.
    gql::AddError(installed, error);
    return {std::move(fc), std::move(error)};
  }
}

// Reads no arguments, so it needs no Context and its error is empty on every call. A null child
// lookup is accepted, and the field must outlive the context here as well.
FieldContextResult executionContext::ObjectFieldContext(std::string_view object, const CollectedField& field,
                                                        gql::ChildLookup child) {
  gql::FieldContext fc;
  fc.object = object;
  fc.field = &field;
  fc.child = std::move(child);
  return {std::move(fc), std::nullopt};
}

// Each of these methods only fixes the table and the field name. Object, child lookup and decoder
// follow from that name, not from the field passed in, and nothing here checks that the two agree.
FC E::fieldContext_Query_users(C c, CF f) { return ContextOf<Q, "users">(*this, c, f); }
FC E::fieldContext_Query_user(C c, CF f) { return ContextOf<Q, "user">(*this, c, f); }
FC E::fieldContext_Query_notes(C c, CF f) { return ContextOf<Q, "notes">(*this, c, f); }
FC E::fieldContext_Query_note(C c, CF f) { return ContextOf<Q, "note">(*this, c, f); }
FC E::fieldContext_Query_roles(C c, CF f) { return ContextOf<Q, "roles">(*this, c, f); }
FC E::fieldContext_Query_role(C c, CF f) { return ContextOf<Q, "role">(*this, c, f); }
FC E::fieldContext_Query_permissions(C c, CF f) { return ContextOf<Q, "permissions">(*this, c, f); }
FC E::fieldContext_Query_permission(C c, CF f) { return ContextOf<Q, "permission">(*this, c, f); }
FC E::fieldContext_Query_services(C c, CF f) { return ContextOf<Q, "services">(*this, c, f); }
FC E::fieldContext_Query_service(C c, CF f) { return ContextOf<Q, "service">(*this, c, f); }
FC E::fieldContext_Query_tasks(C c, CF f) { return ContextOf<Q, "tasks">(*this, c, f); }
FC E::fieldContext_Query_task(C c, CF f) { return ContextOf<Q, "task">(*this, c, f); }
FC E::fieldContext_Query_taskStatuses(C c, CF f) { return ContextOf<Q, "taskStatuses">(*this, c, f); }
FC E::fieldContext_Query_taskStatus(C c, CF f) { return ContextOf<Q, "taskStatus">(*this, c, f); }
FC E::fieldContext_Query_messages(C c, CF f) { return ContextOf<Q, "messages">(*this, c, f); }
FC E::fieldContext_Query_message(C c, CF f) { return ContextOf<Q, "message">(*this, c, f); }

// Besides login there are create, update and delete for eight kinds of record, 25 methods in all.
// Each has a decoder of the same name further down, so the two lists have to be kept in step.
FC E::fieldContext_Mutation_login(C c, CF f) { return ContextOf<M, "login">(*this, c, f); }
FC E::fieldContext_Mutation_createUser(C c, CF f) { return ContextOf<M, "createUser">(*this, c, f); }
FC E::fieldContext_Mutation_updateUser(C c, CF f) { return ContextOf<M, "updateUser">(*this, c, f); }
FC E::fieldContext_Mutation_deleteUser(C c, CF f) { return ContextOf<M, "deleteUser">(*this, c, f); }
FC E::fieldContext_Mutation_createNote(C c, CF f) { return ContextOf<M, "createNote">(*this, c, f); }
FC E::fieldContext_Mutation_updateNote(C c, CF f) { return ContextOf<M, "updateNote">(*this, c, f); }
FC E::fieldContext_Mutation_deleteNote(C c, CF f) { return ContextOf<M, "deleteNote">(*this, c, f); }
FC E::fieldContext_Mutation_createRole(C c, CF f) { return ContextOf<M, "createRole">(*this, c, f); }
FC E::fieldContext_Mutation_updateRole(C c, CF f) { return ContextOf<M, "updateRole">(*this, c, f); }
FC E::fieldContext_Mutation_deleteRole(C c, CF f) { return ContextOf<M, "deleteRole">(*this, c, f); }
FC E::fieldContext_Mutation_createPermission(C c, CF f) {
  return ContextOf<M, "createPermission">(*this, c, f);
}
FC E::fieldContext_Mutation_updatePermission(C c, CF f) {
  return ContextOf<M, "updatePermission">(*this, c, f);
}
FC E::fieldContext_Mutation_deletePermission(C c, CF f) {
  return ContextOf<M, "deletePermission">(*this, c, f);
}
FC E::fieldContext_Mutation_createService(C c, CF f) { return ContextOf<M, "createService">(*this, c, f); }
FC E::fieldContext_Mutation_updateService(C c, CF f) { return ContextOf<M, "updateService">(*this, c, f); }
FC E::fieldContext_Mutation_deleteService(C c, CF f) { return ContextOf<M, "deleteService">(*this, c, f); }
FC E::fieldContext_Mutation_createTask(C c, CF f) { return ContextOf<M, "createTask">(*this, c, f); }
FC E::fieldContext_Mutation_updateTask(C c, CF f) { return ContextOf<M, "updateTask">(*this, c, f); }
FC E::fieldContext_Mutation_deleteTask(C c, CF f) { return ContextOf<M, "deleteTask">(*this, c, f); }
FC E::fieldContext_Mutation_createTaskStatus(C c, CF f) {
  return ContextOf<M, "createTaskStatus">(*this, c, f);
}
FC E::fieldContext_Mutation_updateTaskStatus(C c, CF f) {
  return ContextOf<M, "updateTaskStatus">(*this, c, f);
}
FC E::fieldContext_Mutation_deleteTaskStatus(C c, CF f) {
  return ContextOf<M, "deleteTaskStatus">(*this, c, f);
}
FC E::fieldContext_Mutation_createMessage(C c, CF f) { return ContextOf<M, "createMessage">(*this, c, f); }
FC E::fieldContext_Mutation_updateMessage(C c, CF f) { return ContextOf<M, "updateMessage">(*this, c, f); }
FC E::fieldContext_Mutation_deleteMessage(C c, CF f) { return ContextOf<M, "deleteMessage">(*this, c, f); }

// These four have no decoders below, since subscription fields take no arguments.
FC E::fieldContext_Subscription_taskCreated(C c, CF f) { return ContextOf<Sub, "taskCreated">(*this, c, f); }
FC E::fieldContext_Subscription_taskUpdated(C c, CF f) { return ContextOf<Sub, "taskUpdated">(*this, c, f); }
FC E::fieldContext_Subscription_taskDeleted(C c, CF f) { return ContextOf<Sub, "taskDeleted">(*this, c, f); }
FC E::fieldContext_Subscription_messageAdded(C c, CF f) {
  return ContextOf<Sub, "messageAdded">(*this, c, f);
}

// Only the eight query fields that fetch a single record have a decoder; list fields such as users
// take no arguments.
E::Args E::field_Query_user_args(C c, const RawArgs& r) { return ArgsOf<Q, "user">(*this, c, r); }
E::Args E::field_Query_note_args(C c, const RawArgs& r) { return ArgsOf<Q, "note">(*this, c, r); }
E::Args E::field_Query_role_args(C c, const RawArgs& r) { return ArgsOf<Q, "role">(*this, c, r); }
E::Args E::field_Query_permission_args(C c, const RawArgs& r) { return ArgsOf<Q, "permission">(*this, c, r); }
E::Args E::field_Query_service_args(C c, const RawArgs& r) { return ArgsOf<Q, "service">(*this, c, r); }
E::Args E::field_Query_task_args(C c, const RawArgs& r) { return ArgsOf<Q, "task">(*this, c, r); }
E::Args E::field_Query_taskStatus_args(C c, const RawArgs& r) { return ArgsOf<Q, "taskStatus">(*this, c, r); }
E::Args E::field_Query_message_args(C c, const RawArgs& r) { return ArgsOf<Q, "message">(*this, c, r); }

// A decoder's result has an entry for each declared argument, even one that was not sent:
// updateTask given only id 7 yields two entries, with a default input. Arguments are decoded in
// schema order, so a bad id is reported before a bad input, whichever was sent first.
E::Args E::field_Mutation_login_args(C c, const RawArgs& r) { return ArgsOf<M, "login">(*this, c, r); }
E::Args E::field_Mutation_createUser_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createUser">(*this, c, r);
}
E::Args E::field_Mutation_updateUser_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateUser">(*this, c, r);
}
E::Args E::field_Mutation_deleteUser_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteUser">(*this, c, r);
}
E::Args E::field_Mutation_createNote_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createNote">(*this, c, r);
}
E::Args E::field_Mutation_updateNote_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateNote">(*this, c, r);
}
E::Args E::field_Mutation_deleteNote_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteNote">(*this, c, r);
}
E::Args E::field_Mutation_createRole_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createRole">(*this, c, r);
}
E::Args E::field_Mutation_updateRole_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateRole">(*this, c, r);
}
E::Args E::field_Mutation_deleteRole_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteRole">(*this, c, r);
}
E::Args E::field_Mutation_createPermission_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createPermission">(*this, c, r);
}
E::Args E::field_Mutation_updatePermission_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updatePermission">(*this, c, r);
}
E::Args E::field_Mutation_deletePermission_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deletePermission">(*this, c, r);
}
E::Args E::field_Mutation_createService_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createService">(*this, c, r);
}
E::Args E::field_Mutation_updateService_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateService">(*this, c, r);
}
E::Args E::field_Mutation_deleteService_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteService">(*this, c, r);
}
E::Args E::field_Mutation_createTask_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createTask">(*this, c, r);
}
E::Args E::field_Mutation_updateTask_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateTask">(*this, c, r);
}
E::Args E::field_Mutation_deleteTask_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteTask">(*this, c, r);
}
E::Args E::field_Mutation_createTaskStatus_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createTaskStatus">(*this, c, r);
}
E::Args E::field_Mutation_updateTaskStatus_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateTaskStatus">(*this, c, r);
}
E::Args E::field_Mutation_deleteTaskStatus_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteTaskStatus">(*this, c, r);
}
E::Args E::field_Mutation_createMessage_args(C c, const RawArgs& r) {
  return ArgsOf<M, "createMessage">(*this, c, r);
}
E::Args E::field_Mutation_updateMessage_args(C c, const RawArgs& r) {
  return ArgsOf<M, "updateMessage">(*this, c, r);
}
E::Args E::field_Mutation_deleteMessage_args(C c, const RawArgs& r) {
  return ArgsOf<M, "deleteMessage">(*this, c, r);
}

}  // namespace graph
