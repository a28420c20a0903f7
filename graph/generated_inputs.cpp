// The sixteen input objects: one decoder per record, fields in the schema's order, each with the
// converter of its type; and the wrappers the argument decoders call, which put a failure on the path.
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using E = executionContext;

}  // namespace

template <class Record>
Decoded<Record> executionContext::DecodeInputArgument(
    const Context& ctx, const V& v,
    Decoded<Record> (executionContext::*decoder)(const Context&, const RawArgs&)) {
  // Validation lets nothing else through, so another value is a fault.
  if (v.kind() != gql::Value::Kind::kObject) throw std::logic_error("an input object is not a map");
  Decoded<Record> decoded = (this->*decoder)(ctx, v.object());
  if (decoded.error) decoded.error = gql::ErrorOnPath(ctx, std::move(*decoded.error));
  return decoded;
}

Decoded<model::NewUser> executionContext::unmarshalInputNewUser(const Context& ctx, const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("email", &model::NewUser::email, &E::unmarshalNString2string),
                     In("password", &model::NewUser::password, &E::unmarshalNString2string),
                     In("roles", &model::NewUser::roles, &E::unmarshalNIDList));
}

Decoded<model::UpdateUserInput> executionContext::unmarshalInputUpdateUserInput(const Context& ctx,
                                                                                const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("email", &model::UpdateUserInput::email, &E::unmarshalOString),
                     In("password", &model::UpdateUserInput::password, &E::unmarshalOString),
                     In("roles", &model::UpdateUserInput::roles, &E::unmarshalNIDList));
}

Decoded<model::NewNote> executionContext::unmarshalInputNewNote(const Context& ctx, const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("title", &model::NewNote::title, &E::unmarshalNString2string),
                     In("content", &model::NewNote::content, &E::unmarshalNString2string),
                     In("userId", &model::NewNote::user_id, &E::unmarshalNID2string),
                     In("serviceId", &model::NewNote::service_id, &E::unmarshalNID2string));
}

Decoded<model::UpdateNoteInput> executionContext::unmarshalInputUpdateNoteInput(const Context& ctx,
                                                                                const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("title", &model::UpdateNoteInput::title, &E::unmarshalOString),
                     In("content", &model::UpdateNoteInput::content, &E::unmarshalOString),
                     In("userId", &model::UpdateNoteInput::user_id, &E::unmarshalOID),
                     In("serviceId", &model::UpdateNoteInput::service_id, &E::unmarshalOID));
}

Decoded<model::NewRole> executionContext::unmarshalInputNewRole(const Context& ctx, const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("name", &model::NewRole::name, &E::unmarshalNString2string),
                     In("description", &model::NewRole::description, &E::unmarshalNString2string),
                     In("permissions", &model::NewRole::permissions, &E::unmarshalNIDList));
}

Decoded<model::UpdateRoleInput> executionContext::unmarshalInputUpdateRoleInput(const Context& ctx,
                                                                                const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("name", &model::UpdateRoleInput::name, &E::unmarshalOString),
                     In("description", &model::UpdateRoleInput::description, &E::unmarshalOString),
                     In("permissions", &model::UpdateRoleInput::permissions, &E::unmarshalNIDList));
}

Decoded<model::NewPermission> executionContext::unmarshalInputNewPermission(const Context& ctx,
                                                                            const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("code", &model::NewPermission::code, &E::unmarshalNString2string),
                     In("description", &model::NewPermission::description, &E::unmarshalNString2string));
}

Decoded<model::UpdatePermissionInput> executionContext::unmarshalInputUpdatePermissionInput(
    const Context& ctx, const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("code", &model::UpdatePermissionInput::code, &E::unmarshalOString),
                     In("description", &model::UpdatePermissionInput::description, &E::unmarshalOString));
}

Decoded<model::NewService> executionContext::unmarshalInputNewService(const Context& ctx,
                                                                      const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("name", &model::NewService::name, &E::unmarshalNString2string),
                     In("description", &model::NewService::description, &E::unmarshalOString),
                     In("createdById", &model::NewService::created_by_id, &E::unmarshalNID2string),
                     In("participants", &model::NewService::participants, &E::unmarshalNIDList));
}

Decoded<model::UpdateServiceInput> executionContext::unmarshalInputUpdateServiceInput(const Context& ctx,
                                                                                      const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("name", &model::UpdateServiceInput::name, &E::unmarshalOString),
                     In("description", &model::UpdateServiceInput::description, &E::unmarshalOString),
                     In("createdById", &model::UpdateServiceInput::created_by_id, &E::unmarshalOID),
                     In("participants", &model::UpdateServiceInput::participants, &E::unmarshalNIDList));
}

Decoded<model::NewTask> executionContext::unmarshalInputNewTask(const Context& ctx, const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("title", &model::NewTask::title, &E::unmarshalNString2string),
                     In("content", &model::NewTask::content, &E::unmarshalNString2string),
                     In("createdById", &model::NewTask::created_by_id, &E::unmarshalNID2string),
                     In("assigneeId", &model::NewTask::assignee_id, &E::unmarshalOID),
                     In("statusId", &model::NewTask::status_id, &E::unmarshalOID),
                     In("dueDate", &model::NewTask::due_date, &E::unmarshalOString),
                     In("priority", &model::NewTask::priority, &E::unmarshalNString2string));
}

Decoded<model::UpdateTaskInput> executionContext::unmarshalInputUpdateTaskInput(const Context& ctx,
                                                                                const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("title", &model::UpdateTaskInput::title, &E::unmarshalOString),
                     In("content", &model::UpdateTaskInput::content, &E::unmarshalOString),
                     In("createdById", &model::UpdateTaskInput::created_by_id, &E::unmarshalOID),
                     In("assigneeId", &model::UpdateTaskInput::assignee_id, &E::unmarshalOID),
                     In("statusId", &model::UpdateTaskInput::status_id, &E::unmarshalOID),
                     In("dueDate", &model::UpdateTaskInput::due_date, &E::unmarshalOString),
                     In("priority", &model::UpdateTaskInput::priority, &E::unmarshalOString));
}

Decoded<model::NewTaskStatus> executionContext::unmarshalInputNewTaskStatus(const Context& ctx,
                                                                            const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("code", &model::NewTaskStatus::code, &E::unmarshalNString2string),
                     In("label", &model::NewTaskStatus::label, &E::unmarshalNString2string));
}

Decoded<model::UpdateTaskStatusInput> executionContext::unmarshalInputUpdateTaskStatusInput(
    const Context& ctx, const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("code", &model::UpdateTaskStatusInput::code, &E::unmarshalOString),
                     In("label", &model::UpdateTaskStatusInput::label, &E::unmarshalOString));
}

Decoded<model::NewMessage> executionContext::unmarshalInputNewMessage(const Context& ctx,
                                                                      const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("content", &model::NewMessage::content, &E::unmarshalNString2string),
                     In("receivers", &model::NewMessage::receivers, &E::unmarshalNIDList));
}

Decoded<model::UpdateMessageInput> executionContext::unmarshalInputUpdateMessageInput(const Context& ctx,
                                                                                      const RawArgs& raw) {
  return DecodeInput(ctx, raw, In("content", &model::UpdateMessageInput::content, &E::unmarshalOString),
                     In("receivers", &model::UpdateMessageInput::receivers, &E::unmarshalOIDList));
}

Decoded<model::NewUser> executionContext::unmarshalNNewUser(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewUser);
}

Decoded<model::UpdateUserInput> executionContext::unmarshalNUpdateUserInput(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateUserInput);
}

Decoded<model::NewNote> executionContext::unmarshalNNewNote(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewNote);
}

Decoded<model::UpdateNoteInput> executionContext::unmarshalNUpdateNoteInput(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateNoteInput);
}

Decoded<model::NewRole> executionContext::unmarshalNNewRole(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewRole);
}

Decoded<model::UpdateRoleInput> executionContext::unmarshalNUpdateRoleInput(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateRoleInput);
}

Decoded<model::NewPermission> executionContext::unmarshalNNewPermission(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewPermission);
}

Decoded<model::UpdatePermissionInput> executionContext::unmarshalNUpdatePermissionInput(const Context& ctx,
                                                                                        const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdatePermissionInput);
}

Decoded<model::NewService> executionContext::unmarshalNNewService(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewService);
}

Decoded<model::UpdateServiceInput> executionContext::unmarshalNUpdateServiceInput(const Context& ctx,
                                                                                  const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateServiceInput);
}

Decoded<model::NewTask> executionContext::unmarshalNNewTask(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewTask);
}

Decoded<model::UpdateTaskInput> executionContext::unmarshalNUpdateTaskInput(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateTaskInput);
}

Decoded<model::NewTaskStatus> executionContext::unmarshalNNewTaskStatus(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewTaskStatus);
}

Decoded<model::UpdateTaskStatusInput> executionContext::unmarshalNUpdateTaskStatusInput(const Context& ctx,
                                                                                        const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateTaskStatusInput);
}

Decoded<model::NewMessage> executionContext::unmarshalNNewMessage(const Context& ctx, const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputNewMessage);
}

Decoded<model::UpdateMessageInput> executionContext::unmarshalNUpdateMessageInput(const Context& ctx,
                                                                                  const V& v) {
  return DecodeInputArgument(ctx, v, &E::unmarshalInputUpdateMessageInput);
}

}  // namespace graph
