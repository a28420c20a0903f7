// The field contexts of the 62 object fields: the declaring type's name, the collected field, and the
// child lookup of the field's type (the fields of an object type, or a scalar's refusal).
#include "graph/generated_context.hpp"

namespace graph {
namespace {

const gql::ChildLookup kIDRefusal = RefuseChildren("ID");
const gql::ChildLookup kStringRefusal = RefuseChildren("String");

}  // namespace

FieldContextResult executionContext::fieldContext_User_id(const Context&, const F& field) {
  return ObjectFieldContext("User", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_User_email(const Context&, const F& field) {
  return ObjectFieldContext("User", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_User_roles(const Context&, const F& field) {
  return ObjectFieldContext("User", field, LookupOf(kRoleType));
}

FieldContextResult executionContext::fieldContext_User_createdAt(const Context&, const F& field) {
  return ObjectFieldContext("User", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_User_updatedAt(const Context&, const F& field) {
  return ObjectFieldContext("User", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Note_id(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Note_title(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Note_content(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Note_userId(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Note_user(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Note_serviceId(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Note_service(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, LookupOf(kServiceType));
}

FieldContextResult executionContext::fieldContext_Note_createdAt(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Note_updatedAt(const Context&, const F& field) {
  return ObjectFieldContext("Note", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Role_id(const Context&, const F& field) {
  return ObjectFieldContext("Role", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Role_name(const Context&, const F& field) {
  return ObjectFieldContext("Role", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Role_description(const Context&, const F& field) {
  return ObjectFieldContext("Role", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Role_permissions(const Context&, const F& field) {
  return ObjectFieldContext("Role", field, LookupOf(kPermissionType));
}

FieldContextResult executionContext::fieldContext_Permission_id(const Context&, const F& field) {
  return ObjectFieldContext("Permission", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Permission_code(const Context&, const F& field) {
  return ObjectFieldContext("Permission", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Permission_description(const Context&, const F& field) {
  return ObjectFieldContext("Permission", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_AuthPayload_token(const Context&, const F& field) {
  return ObjectFieldContext("AuthPayload", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_AuthPayload_user(const Context&, const F& field) {
  return ObjectFieldContext("AuthPayload", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Service_id(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Service_name(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Service_description(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Service_createdById(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Service_createdBy(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Service_participants(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Service_tasks(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, LookupOf(kTaskType));
}

FieldContextResult executionContext::fieldContext_Service_createdAt(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Service_updatedAt(const Context&, const F& field) {
  return ObjectFieldContext("Service", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Task_id(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Task_title(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Task_content(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Task_createdById(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Task_createdBy(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Task_updatedById(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Task_updatedBy(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Task_assigneeId(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Task_assignee(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Task_statusId(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Task_status(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, LookupOf(kTaskStatusType));
}

FieldContextResult executionContext::fieldContext_Task_dueDate(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Task_priority(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Task_createdAt(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Task_updatedAt(const Context&, const F& field) {
  return ObjectFieldContext("Task", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_TaskStatus_id(const Context&, const F& field) {
  return ObjectFieldContext("TaskStatus", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_TaskStatus_code(const Context&, const F& field) {
  return ObjectFieldContext("TaskStatus", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_TaskStatus_label(const Context&, const F& field) {
  return ObjectFieldContext("TaskStatus", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_TaskStatus_tasks(const Context&, const F& field) {
  return ObjectFieldContext("TaskStatus", field, LookupOf(kTaskType));
}

FieldContextResult executionContext::fieldContext_TaskStatus_createdAt(const Context&, const F& field) {
  return ObjectFieldContext("TaskStatus", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_TaskStatus_updatedAt(const Context&, const F& field) {
  return ObjectFieldContext("TaskStatus", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Message_id(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Message_senderId(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Message_sender(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Message_content(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Message_sentAt(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Message_receivers(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kIDRefusal);
}

FieldContextResult executionContext::fieldContext_Message_receiverObjects(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, LookupOf(kUserType));
}

FieldContextResult executionContext::fieldContext_Message_createdAt(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kStringRefusal);
}

FieldContextResult executionContext::fieldContext_Message_updatedAt(const Context&, const F& field) {
  return ObjectFieldContext("Message", field, kStringRefusal);
}

}  // namespace graph
