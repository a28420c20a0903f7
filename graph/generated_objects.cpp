// The object types: their marshallers, the resolvers of their 62 fields, and the tables that tie each
// field to its context builder and resolver.
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using E = executionContext;

constexpr std::string_view kUserImplementors[] = {"User"};
constexpr std::string_view kNoteImplementors[] = {"Note"};
constexpr std::string_view kRoleImplementors[] = {"Role"};
constexpr std::string_view kPermissionImplementors[] = {"Permission"};
constexpr std::string_view kAuthPayloadImplementors[] = {"AuthPayload"};
constexpr std::string_view kServiceImplementors[] = {"Service"};
constexpr std::string_view kTaskImplementors[] = {"Task"};
constexpr std::string_view kTaskStatusImplementors[] = {"TaskStatus"};
constexpr std::string_view kMessageImplementors[] = {"Message"};

constexpr ObjectFieldRow<model::User> kUserFields[] = {
    {"id", kNonNull, &E::fieldContext_User_id, &E::_User_id},
    {"email", kNonNull, &E::fieldContext_User_email, &E::_User_email},
    {"roles", kNonNull, &E::fieldContext_User_roles, &E::_User_roles},
    {"createdAt", kNonNull, &E::fieldContext_User_createdAt, &E::_User_createdAt},
    {"updatedAt", kNonNull, &E::fieldContext_User_updatedAt, &E::_User_updatedAt},
};

constexpr ObjectFieldRow<model::Note> kNoteFields[] = {
    {"id", kNonNull, &E::fieldContext_Note_id, &E::_Note_id},
    {"title", kNonNull, &E::fieldContext_Note_title, &E::_Note_title},
    {"content", kNonNull, &E::fieldContext_Note_content, &E::_Note_content},
    {"userId", kNonNull, &E::fieldContext_Note_userId, &E::_Note_userId},
    {"user", kNonNull, &E::fieldContext_Note_user, &E::_Note_user},
    {"serviceId", kNonNull, &E::fieldContext_Note_serviceId, &E::_Note_serviceId},
    {"service", kNonNull, &E::fieldContext_Note_service, &E::_Note_service},
    {"createdAt", kNonNull, &E::fieldContext_Note_createdAt, &E::_Note_createdAt},
    {"updatedAt", kNonNull, &E::fieldContext_Note_updatedAt, &E::_Note_updatedAt},
};

constexpr ObjectFieldRow<model::Role> kRoleFields[] = {
    {"id", kNonNull, &E::fieldContext_Role_id, &E::_Role_id},
    {"name", kNonNull, &E::fieldContext_Role_name, &E::_Role_name},
    {"description", kNonNull, &E::fieldContext_Role_description, &E::_Role_description},
    {"permissions", kNonNull, &E::fieldContext_Role_permissions, &E::_Role_permissions},
};

constexpr ObjectFieldRow<model::Permission> kPermissionFields[] = {
    {"id", kNonNull, &E::fieldContext_Permission_id, &E::_Permission_id},
    {"code", kNonNull, &E::fieldContext_Permission_code, &E::_Permission_code},
    {"description", kNonNull, &E::fieldContext_Permission_description, &E::_Permission_description},
};

constexpr ObjectFieldRow<model::AuthPayload> kAuthPayloadFields[] = {
    {"token", kNonNull, &E::fieldContext_AuthPayload_token, &E::_AuthPayload_token},
    {"user", kNonNull, &E::fieldContext_AuthPayload_user, &E::_AuthPayload_user},
};

constexpr ObjectFieldRow<model::Service> kServiceFields[] = {
    {"id", kNonNull, &E::fieldContext_Service_id, &E::_Service_id},
    {"name", kNonNull, &E::fieldContext_Service_name, &E::_Service_name},
    {"description", kNullable, &E::fieldContext_Service_description, &E::_Service_description},
    {"createdById", kNonNull, &E::fieldContext_Service_createdById, &E::_Service_createdById},
    {"createdBy", kNonNull, &E::fieldContext_Service_createdBy, &E::_Service_createdBy},
    {"participants", kNonNull, &E::fieldContext_Service_participants, &E::_Service_participants},
    {"tasks", kNonNull, &E::fieldContext_Service_tasks, &E::_Service_tasks},
    {"createdAt", kNonNull, &E::fieldContext_Service_createdAt, &E::_Service_createdAt},
    {"updatedAt", kNonNull, &E::fieldContext_Service_updatedAt, &E::_Service_updatedAt},
};

constexpr ObjectFieldRow<model::Task> kTaskFields[] = {
    {"id", kNonNull, &E::fieldContext_Task_id, &E::_Task_id},
    {"title", kNonNull, &E::fieldContext_Task_title, &E::_Task_title},
    {"content", kNonNull, &E::fieldContext_Task_content, &E::_Task_content},
    {"createdById", kNonNull, &E::fieldContext_Task_createdById, &E::_Task_createdById},
    {"createdBy", kNonNull, &E::fieldContext_Task_createdBy, &E::_Task_createdBy},
    {"updatedById", kNonNull, &E::fieldContext_Task_updatedById, &E::_Task_updatedById},
    {"updatedBy", kNonNull, &E::fieldContext_Task_updatedBy, &E::_Task_updatedBy},
    {"assigneeId", kNullable, &E::fieldContext_Task_assigneeId, &E::_Task_assigneeId},
    {"assignee", kNullable, &E::fieldContext_Task_assignee, &E::_Task_assignee},
    {"statusId", kNullable, &E::fieldContext_Task_statusId, &E::_Task_statusId},
    {"status", kNullable, &E::fieldContext_Task_status, &E::_Task_status},
    {"dueDate", kNullable, &E::fieldContext_Task_dueDate, &E::_Task_dueDate},
    {"priority", kNonNull, &E::fieldContext_Task_priority, &E::_Task_priority},
    {"createdAt", kNonNull, &E::fieldContext_Task_createdAt, &E::_Task_createdAt},
    {"updatedAt", kNonNull, &E::fieldContext_Task_updatedAt, &E::_Task_updatedAt},
};

constexpr ObjectFieldRow<model::TaskStatus> kTaskStatusFields[] = {
    {"id", kNonNull, &E::fieldContext_TaskStatus_id, &E::_TaskStatus_id},
    {"code", kNonNull, &E::fieldContext_TaskStatus_code, &E::_TaskStatus_code},
    {"label", kNonNull, &E::fieldContext_TaskStatus_label, &E::_TaskStatus_label},
    {"tasks", kNonNull, &E::fieldContext_TaskStatus_tasks, &E::_TaskStatus_tasks},
    {"createdAt", kNonNull, &E::fieldContext_TaskStatus_createdAt, &E::_TaskStatus_createdAt},
    {"updatedAt", kNonNull, &E::fieldContext_TaskStatus_updatedAt, &E::_TaskStatus_updatedAt},
};

constexpr ObjectFieldRow<model::Message> kMessageFields[] = {
    {"id", kNonNull, &E::fieldContext_Message_id, &E::_Message_id},
    {"senderId", kNonNull, &E::fieldContext_Message_senderId, &E::_Message_senderId},
    {"sender", kNonNull, &E::fieldContext_Message_sender, &E::_Message_sender},
    {"content", kNonNull, &E::fieldContext_Message_content, &E::_Message_content},
    {"sentAt", kNonNull, &E::fieldContext_Message_sentAt, &E::_Message_sentAt},
    {"receivers", kNonNull, &E::fieldContext_Message_receivers, &E::_Message_receivers},
    {"receiverObjects", kNonNull, &E::fieldContext_Message_receiverObjects, &E::_Message_receiverObjects},
    {"createdAt", kNonNull, &E::fieldContext_Message_createdAt, &E::_Message_createdAt},
    {"updatedAt", kNonNull, &E::fieldContext_Message_updatedAt, &E::_Message_updatedAt},
};

}  // namespace

const ObjectType<model::User> kUserType{"User", kUserImplementors, kUserFields};
const ObjectType<model::Note> kNoteType{"Note", kNoteImplementors, kNoteFields};
const ObjectType<model::Role> kRoleType{"Role", kRoleImplementors, kRoleFields};
const ObjectType<model::Permission> kPermissionType{"Permission", kPermissionImplementors, kPermissionFields};
const ObjectType<model::AuthPayload> kAuthPayloadType{"AuthPayload", kAuthPayloadImplementors,
                                                      kAuthPayloadFields};
const ObjectType<model::Service> kServiceType{"Service", kServiceImplementors, kServiceFields};
const ObjectType<model::Task> kTaskType{"Task", kTaskImplementors, kTaskFields};
const ObjectType<model::TaskStatus> kTaskStatusType{"TaskStatus", kTaskStatusImplementors, kTaskStatusFields};
const ObjectType<model::Message> kMessageType{"Message", kMessageImplementors, kMessageFields};

template <class Record>
ResponseValue executionContext::MarshalObject(const Context& ctx, SelectionSets sets, const Record& obj,
                                              const ObjectType<Record>& type) {
  return gql::InTextOfItsOwn(ctx, [&] {
    const ObjectPlan plan = Plan(sets, type.implementors, &RowOf<Record>, &type);
    const auto fields = plan.fields;
    gql::ObjectWriter out(*gql::CurrentJsonText());
    for (size_t i = 0; i < fields.size(); ++i) {
      const CollectedField& field = fields[i];
      const int32_t index = plan.rows[i];
      out.Key(field);
      if (index == kTypenameRow) {
        out.Value(ResponseValue::Text(type.name), kNullable);
        continue;
      }
      if (index == kUnknownRow) throw std::logic_error("unknown field " + Quote(field.name()));
      const ObjectFieldRow<Record>* row = &type.fields[static_cast<size_t>(index)];
      out.Value((this->*row->resolve)(ctx, field, obj), row->non_null);
    }
    return out.Finish();
  });
}

ResponseValue executionContext::_User(const Context& ctx, SelectionSets sets, const model::User& obj) {
  return MarshalObject(ctx, sets, obj, kUserType);
}

ResponseValue executionContext::_Note(const Context& ctx, SelectionSets sets, const model::Note& obj) {
  return MarshalObject(ctx, sets, obj, kNoteType);
}

ResponseValue executionContext::_Role(const Context& ctx, SelectionSets sets, const model::Role& obj) {
  return MarshalObject(ctx, sets, obj, kRoleType);
}

ResponseValue executionContext::_Permission(const Context& ctx, SelectionSets sets,
                                            const model::Permission& obj) {
  return MarshalObject(ctx, sets, obj, kPermissionType);
}

ResponseValue executionContext::_AuthPayload(const Context& ctx, SelectionSets sets,
                                             const model::AuthPayload& obj) {
  return MarshalObject(ctx, sets, obj, kAuthPayloadType);
}

ResponseValue executionContext::_Service(const Context& ctx, SelectionSets sets, const model::Service& obj) {
  return MarshalObject(ctx, sets, obj, kServiceType);
}

ResponseValue executionContext::_Task(const Context& ctx, SelectionSets sets, const model::Task& obj) {
  return MarshalObject(ctx, sets, obj, kTaskType);
}

ResponseValue executionContext::_TaskStatus(const Context& ctx, SelectionSets sets,
                                            const model::TaskStatus& obj) {
  return MarshalObject(ctx, sets, obj, kTaskStatusType);
}

ResponseValue executionContext::_Message(const Context& ctx, SelectionSets sets, const model::Message& obj) {
  return MarshalObject(ctx, sets, obj, kMessageType);
}

// ---- User ---------------------------------------------------------------------------------------

ResponseValue executionContext::_User_id(const Context& ctx, const F& field, const model::User& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_User_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_User_email(const Context& ctx, const F& field, const model::User& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_User_email, [&obj](const Context&) { return std::cref(obj.email); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_User_roles(const Context& ctx, const F& field, const model::User& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_User_roles, [&obj](const Context&) { return std::cref(obj.roles); },
      &E::marshalNRoleList, kNonNull);
}

ResponseValue executionContext::_User_createdAt(const Context& ctx, const F& field, const model::User& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_User_createdAt, [&obj](const Context&) { return obj.created_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_User_updatedAt(const Context& ctx, const F& field, const model::User& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_User_updatedAt, [&obj](const Context&) { return obj.updated_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

// ---- Note ---------------------------------------------------------------------------------------

ResponseValue executionContext::_Note_id(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Note_title(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_title, [&obj](const Context&) { return std::cref(obj.title); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Note_content(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_content, [&obj](const Context&) { return std::cref(obj.content); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Note_userId(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_userId, [&obj](const Context&) { return std::cref(obj.user_id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Note_user(const Context& ctx, const F& field, const model::Note& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Note_user, [&obj](const Context&) { return Ref(obj.user); },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Note_serviceId(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_serviceId,
      [&obj](const Context&) { return std::cref(obj.service_id); }, &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Note_service(const Context& ctx, const F& field, const model::Note& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Note_service, [&obj](const Context&) { return Ref(obj.service); },
      &E::marshalNService, kNonNull);
}

ResponseValue executionContext::_Note_createdAt(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_createdAt, [&obj](const Context&) { return obj.created_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_Note_updatedAt(const Context& ctx, const F& field, const model::Note& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Note_updatedAt, [&obj](const Context&) { return obj.updated_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

// ---- Role ---------------------------------------------------------------------------------------

ResponseValue executionContext::_Role_id(const Context& ctx, const F& field, const model::Role& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Role_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Role_name(const Context& ctx, const F& field, const model::Role& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Role_name, [&obj](const Context&) { return std::cref(obj.name); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Role_description(const Context& ctx, const F& field,
                                                  const model::Role& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Role_description,
      [&obj](const Context&) { return std::cref(obj.description); }, &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Role_permissions(const Context& ctx, const F& field,
                                                  const model::Role& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Role_permissions,
      [&obj](const Context&) { return std::cref(obj.permissions); }, &E::marshalNPermissionList, kNonNull);
}

// ---- Permission ---------------------------------------------------------------------------------

ResponseValue executionContext::_Permission_id(const Context& ctx, const F& field,
                                               const model::Permission& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Permission_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Permission_code(const Context& ctx, const F& field,
                                                 const model::Permission& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Permission_code, [&obj](const Context&) { return std::cref(obj.code); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Permission_description(const Context& ctx, const F& field,
                                                        const model::Permission& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Permission_description,
      [&obj](const Context&) { return std::cref(obj.description); }, &E::marshalNString2string, kNonNull);
}

// ---- AuthPayload --------------------------------------------------------------------------------

ResponseValue executionContext::_AuthPayload_token(const Context& ctx, const F& field,
                                                   const model::AuthPayload& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_AuthPayload_token, [&obj](const Context&) { return std::cref(obj.token); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_AuthPayload_user(const Context& ctx, const F& field,
                                                  const model::AuthPayload& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_AuthPayload_user, [&obj](const Context&) { return Ref(obj.user); },
      &E::marshalNUser, kNonNull);
}

// ---- Service ------------------------------------------------------------------------------------

ResponseValue executionContext::_Service_id(const Context& ctx, const F& field, const model::Service& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Service_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Service_name(const Context& ctx, const F& field, const model::Service& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Service_name, [&obj](const Context&) { return std::cref(obj.name); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Service_description(const Context& ctx, const F& field,
                                                     const model::Service& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Service_description,
      [&obj](const Context&) { return std::cref(obj.description); }, &E::marshalOString, kNullable);
}

ResponseValue executionContext::_Service_createdById(const Context& ctx, const F& field,
                                                     const model::Service& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Service_createdById,
      [&obj](const Context&) { return std::cref(obj.created_by_id); }, &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Service_createdBy(const Context& ctx, const F& field,
                                                   const model::Service& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Service_createdBy, [&obj](const Context&) { return Ref(obj.created_by); },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Service_participants(const Context& ctx, const F& field,
                                                      const model::Service& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Service_participants,
      [&obj](const Context&) { return std::cref(obj.participants); }, &E::marshalNUserList, kNonNull);
}

ResponseValue executionContext::_Service_tasks(const Context& ctx, const F& field,
                                               const model::Service& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Service_tasks, [&obj](const Context&) { return std::cref(obj.tasks); },
      &E::marshalNTaskList, kNonNull);
}

ResponseValue executionContext::_Service_createdAt(const Context& ctx, const F& field,
                                                   const model::Service& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Service_createdAt,
      [&obj](const Context&) { return obj.created_at.Text(); }, &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_Service_updatedAt(const Context& ctx, const F& field,
                                                   const model::Service& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Service_updatedAt,
      [&obj](const Context&) { return obj.updated_at.Text(); }, &E::marshalNString2ownedString, kNonNull);
}

// ---- Task ---------------------------------------------------------------------------------------

ResponseValue executionContext::_Task_id(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Task_title(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_title, [&obj](const Context&) { return std::cref(obj.title); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Task_content(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_content, [&obj](const Context&) { return std::cref(obj.content); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Task_createdById(const Context& ctx, const F& field,
                                                  const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_createdById,
      [&obj](const Context&) { return std::cref(obj.created_by_id); }, &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Task_createdBy(const Context& ctx, const F& field, const model::Task& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Task_createdBy, [&obj](const Context&) { return Ref(obj.created_by); },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Task_updatedById(const Context& ctx, const F& field,
                                                  const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_updatedById,
      [&obj](const Context&) { return std::cref(obj.updated_by_id); }, &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Task_updatedBy(const Context& ctx, const F& field, const model::Task& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Task_updatedBy, [&obj](const Context&) { return Ref(obj.updated_by); },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Task_assigneeId(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_assigneeId,
      [&obj](const Context&) { return std::cref(obj.assignee_id); }, &E::marshalOID, kNullable);
}

ResponseValue executionContext::_Task_assignee(const Context& ctx, const F& field, const model::Task& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Task_assignee, [&obj](const Context&) { return Ref(obj.assignee); },
      &E::marshalOUser, kNullable);
}

ResponseValue executionContext::_Task_statusId(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_statusId, [&obj](const Context&) { return std::cref(obj.status_id); },
      &E::marshalOID, kNullable);
}

ResponseValue executionContext::_Task_status(const Context& ctx, const F& field, const model::Task& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Task_status, [&obj](const Context&) { return Ref(obj.status); },
      &E::marshalOTaskStatus, kNullable);
}

ResponseValue executionContext::_Task_dueDate(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_dueDate, [&obj](const Context&) { return std::cref(obj.due_date); },
      &E::marshalOString, kNullable);
}

ResponseValue executionContext::_Task_priority(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_priority, [&obj](const Context&) { return std::cref(obj.priority); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Task_createdAt(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_createdAt, [&obj](const Context&) { return obj.created_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_Task_updatedAt(const Context& ctx, const F& field, const model::Task& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Task_updatedAt, [&obj](const Context&) { return obj.updated_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

// ---- TaskStatus ---------------------------------------------------------------------------------

ResponseValue executionContext::_TaskStatus_id(const Context& ctx, const F& field,
                                               const model::TaskStatus& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_TaskStatus_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_TaskStatus_code(const Context& ctx, const F& field,
                                                 const model::TaskStatus& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_TaskStatus_code, [&obj](const Context&) { return std::cref(obj.code); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_TaskStatus_label(const Context& ctx, const F& field,
                                                  const model::TaskStatus& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_TaskStatus_label, [&obj](const Context&) { return std::cref(obj.label); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_TaskStatus_tasks(const Context& ctx, const F& field,
                                                  const model::TaskStatus& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_TaskStatus_tasks, [&obj](const Context&) { return std::cref(obj.tasks); },
      &E::marshalNTaskList, kNonNull);
}

ResponseValue executionContext::_TaskStatus_createdAt(const Context& ctx, const F& field,
                                                      const model::TaskStatus& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_TaskStatus_createdAt,
      [&obj](const Context&) { return obj.created_at.Text(); }, &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_TaskStatus_updatedAt(const Context& ctx, const F& field,
                                                      const model::TaskStatus& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_TaskStatus_updatedAt,
      [&obj](const Context&) { return obj.updated_at.Text(); }, &E::marshalNString2ownedString, kNonNull);
}

// ---- Message ------------------------------------------------------------------------------------

ResponseValue executionContext::_Message_id(const Context& ctx, const F& field, const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_id, [&obj](const Context&) { return std::cref(obj.id); },
      &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Message_senderId(const Context& ctx, const F& field,
                                                  const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_senderId,
      [&obj](const Context&) { return std::cref(obj.sender_id); }, &E::marshalNID2string, kNonNull);
}

ResponseValue executionContext::_Message_sender(const Context& ctx, const F& field,
                                                const model::Message& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Message_sender, [&obj](const Context&) { return Ref(obj.sender); },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Message_content(const Context& ctx, const F& field,
                                                 const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_content, [&obj](const Context&) { return std::cref(obj.content); },
      &E::marshalNString2string, kNonNull);
}

ResponseValue executionContext::_Message_sentAt(const Context& ctx, const F& field,
                                                const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_sentAt, [&obj](const Context&) { return obj.sent_at.Text(); },
      &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_Message_receivers(const Context& ctx, const F& field,
                                                   const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_receivers,
      [&obj](const Context&) { return std::cref(obj.receivers); }, &E::marshalNIDList, kNonNull);
}

ResponseValue executionContext::_Message_receiverObjects(const Context& ctx, const F& field,
                                                         const model::Message& obj) {
  return Resolve(
      ctx, field, &E::fieldContext_Message_receiverObjects,
      [&obj](const Context&) { return std::cref(obj.receiver_objects); }, &E::marshalNUserList, kNonNull);
}

ResponseValue executionContext::_Message_createdAt(const Context& ctx, const F& field,
                                                   const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_createdAt,
      [&obj](const Context&) { return obj.created_at.Text(); }, &E::marshalNString2ownedString, kNonNull);
}

ResponseValue executionContext::_Message_updatedAt(const Context& ctx, const F& field,
                                                   const model::Message& obj) {
  return ResolveScalar(
      ctx, field, &E::fieldContext_Message_updatedAt,
      [&obj](const Context&) { return obj.updated_at.Text(); }, &E::marshalNString2ownedString, kNonNull);
}

}  // namespace graph
