// The field contexts of the object fields, under the names they have in their own right (the rows use
// ObjectFieldContextOf directly), and the child lookups of scalar fields.
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using E = executionContext;
using C = const Context&;
using CF = const CollectedField&;
using FC = FieldContextResult;

// Turns a field name into its index within Record during compilation. The name is a template
// parameter of a class type because a string literal cannot be a template argument itself, and
// IndexOf has to be a constant expression, since its result is a template argument in turn. No
// name is looked up while a request runs.
template <class Record, model::FieldName Name>
FC ContextOf(E& ec, C ctx, CF field) {
  // This is a free function and not a member, so it reaches the context through ec, and
  // ObjectFieldContextOf must stay accessible from outside the class.
  return ec.ObjectFieldContextOf<Record, model::IndexOf<Record>(Name.view())>(ctx, field);
}

}  // namespace

// Defined outside the unnamed namespace, and built once rather than at each lookup. Initialisers
// of globals in other source files should not rely on it, because the order of dynamic
// initialisation across files is not fixed.
const gql::ChildLookup kIDRefusal = RefuseChildren("ID");
// Kept apart from the ID one because the type name is fixed when the lookup is made.
const gql::ChildLookup kStringRefusal = RefuseChildren("String");

// Each function here only binds a record type and a field name, and passes the context and the
// collected field on unchanged. This one asks for the index of "id" in User and calls
// ObjectFieldContextOf with User and that index. The literal picks the field, not the function's
// own name, so a renamed field needs both changed.
FC E::fieldContext_User_id(C c, CF f) { return ContextOf<model::User, "id">(*this, c, f); }
FC E::fieldContext_User_email(C c, CF f) { return ContextOf<model::User, "email">(*this, c, f); }
FC E::fieldContext_User_roles(C c, CF f) { return ContextOf<model::User, "roles">(*this, c, f); }
FC E::fieldContext_User_createdAt(C c, CF f) { return ContextOf<model::User, "createdAt">(*this, c, f); }
FC E::fieldContext_User_updatedAt(C c, CF f) { return ContextOf<model::User, "updatedAt">(*this, c, f); }

// "id" is looked up again for Note, separately from the one in User: an index has meaning only
// together with its record type, and the two must not be mixed.
FC E::fieldContext_Note_id(C c, CF f) { return ContextOf<model::Note, "id">(*this, c, f); }
FC E::fieldContext_Note_title(C c, CF f) { return ContextOf<model::Note, "title">(*this, c, f); }
FC E::fieldContext_Note_content(C c, CF f) { return ContextOf<model::Note, "content">(*this, c, f); }
FC E::fieldContext_Note_userId(C c, CF f) { return ContextOf<model::Note, "userId">(*this, c, f); }
// The object field and the identifier field beside it are separate fields with an index each;
// asking for "user" does not go through "userId".
FC E::fieldContext_Note_user(C c, CF f) { return ContextOf<model::Note, "user">(*this, c, f); }
FC E::fieldContext_Note_serviceId(C c, CF f) { return ContextOf<model::Note, "serviceId">(*this, c, f); }
FC E::fieldContext_Note_service(C c, CF f) { return ContextOf<model::Note, "service">(*this, c, f); }
FC E::fieldContext_Note_createdAt(C c, CF f) { return ContextOf<model::Note, "createdAt">(*this, c, f); }
FC E::fieldContext_Note_updatedAt(C c, CF f) { return ContextOf<model::Note, "updatedAt">(*this, c, f); }

FC E::fieldContext_Role_id(C c, CF f) { return ContextOf<model::Role, "id">(*this, c, f); }
FC E::fieldContext_Role_name(C c, CF f) { return ContextOf<model::Role, "name">(*this, c, f); }
FC E::fieldContext_Role_description(C c, CF f) { return ContextOf<model::Role, "description">(*this, c, f); }
// Fields that lead to other objects take the same route as scalar ones. Nothing here tells them
// apart, so the difference has to come from what ObjectFieldContextOf knows of the field.
FC E::fieldContext_Role_permissions(C c, CF f) { return ContextOf<model::Role, "permissions">(*this, c, f); }

FC E::fieldContext_Permission_id(C c, CF f) { return ContextOf<model::Permission, "id">(*this, c, f); }
FC E::fieldContext_Permission_code(C c, CF f) { return ContextOf<model::Permission, "code">(*this, c, f); }
FC E::fieldContext_Permission_description(C c, CF f) {
  return ContextOf<model::Permission, "description">(*this, c, f);
}

// The payload has no "id" function, so code that handles all records alike cannot count on one
// being there.
FC E::fieldContext_AuthPayload_token(C c, CF f) {
  return ContextOf<model::AuthPayload, "token">(*this, c, f);
}
FC E::fieldContext_AuthPayload_user(C c, CF f) { return ContextOf<model::AuthPayload, "user">(*this, c, f); }

FC E::fieldContext_Service_id(C c, CF f) { return ContextOf<model::Service, "id">(*this, c, f); }
FC E::fieldContext_Service_name(C c, CF f) { return ContextOf<model::Service, "name">(*this, c, f); }
FC E::fieldContext_Service_description(C c, CF f) {
  return ContextOf<model::Service, "description">(*this, c, f);
}
// "createdById" and "createdBy" are both fields of Service, so swapping the literals would still
// compile and would quietly return the context of the wrong field. Check the literal against the
// function name when copying a line.
FC E::fieldContext_Service_createdById(C c, CF f) {
  return ContextOf<model::Service, "createdById">(*this, c, f);
}
FC E::fieldContext_Service_createdBy(C c, CF f) {
  return ContextOf<model::Service, "createdBy">(*this, c, f);
}
FC E::fieldContext_Service_participants(C c, CF f) {
  return ContextOf<model::Service, "participants">(*this, c, f);
}
FC E::fieldContext_Service_tasks(C c, CF f) { return ContextOf<model::Service, "tasks">(*this, c, f); }
FC E::fieldContext_Service_createdAt(C c, CF f) {
  return ContextOf<model::Service, "createdAt">(*this, c, f);
}
FC E::fieldContext_Service_updatedAt(C c, CF f) {
  return ContextOf<model::Service, "updatedAt">(*this, c, f);
}

// Indexes are derived from names, so reordering the fields of Task needs no edit here, only a
// rebuild.
FC E::fieldContext_Task_id(C c, CF f) { return ContextOf<model::Task, "id">(*this, c, f); }
FC E::fieldContext_Task_title(C c, CF f) { return ContextOf<model::Task, "title">(*this, c, f); }
FC E::fieldContext_Task_content(C c, CF f) { return ContextOf<model::Task, "content">(*this, c, f); }
FC E::fieldContext_Task_createdById(C c, CF f) { return ContextOf<model::Task, "createdById">(*this, c, f); }
FC E::fieldContext_Task_createdBy(C c, CF f) { return ContextOf<model::Task, "createdBy">(*this, c, f); }
// Task has four such pairs: createdById and createdBy, updatedById and updatedBy, assigneeId and
// assignee, statusId and status. The record type is the same within a pair, so the compiler does
// not catch a mix-up.
FC E::fieldContext_Task_updatedById(C c, CF f) { return ContextOf<model::Task, "updatedById">(*this, c, f); }
FC E::fieldContext_Task_updatedBy(C c, CF f) { return ContextOf<model::Task, "updatedBy">(*this, c, f); }
FC E::fieldContext_Task_assigneeId(C c, CF f) { return ContextOf<model::Task, "assigneeId">(*this, c, f); }
FC E::fieldContext_Task_assignee(C c, CF f) { return ContextOf<model::Task, "assignee">(*this, c, f); }
FC E::fieldContext_Task_statusId(C c, CF f) { return ContextOf<model::Task, "statusId">(*this, c, f); }
FC E::fieldContext_Task_status(C c, CF f) { return ContextOf<model::Task, "status">(*this, c, f); }
FC E::fieldContext_Task_dueDate(C c, CF f) { return ContextOf<model::Task, "dueDate">(*this, c, f); }
FC E::fieldContext_Task_priority(C c, CF f) { return ContextOf<model::Task, "priority">(*this, c, f); }
FC E::fieldContext_Task_createdAt(C c, CF f) { return ContextOf<model::Task, "createdAt">(*this, c, f); }
FC E::fieldContext_Task_updatedAt(C c, CF f) { return ContextOf<model::Task, "updatedAt">(*this, c, f); }

FC E::fieldContext_TaskStatus_id(C c, CF f) { return ContextOf<model::TaskStatus, "id">(*this, c, f); }
FC E::fieldContext_TaskStatus_code(C c, CF f) { return ContextOf<model::TaskStatus, "code">(*this, c, f); }
FC E::fieldContext_TaskStatus_label(C c, CF f) { return ContextOf<model::TaskStatus, "label">(*this, c, f); }
// Task has a "status" field and TaskStatus a "tasks" field, so a query can go back and forth
// between them. Each function names a single field and does not follow the relation itself.
FC E::fieldContext_TaskStatus_tasks(C c, CF f) { return ContextOf<model::TaskStatus, "tasks">(*this, c, f); }
FC E::fieldContext_TaskStatus_createdAt(C c, CF f) {
  return ContextOf<model::TaskStatus, "createdAt">(*this, c, f);
}
FC E::fieldContext_TaskStatus_updatedAt(C c, CF f) {
  return ContextOf<model::TaskStatus, "updatedAt">(*this, c, f);
}

FC E::fieldContext_Message_id(C c, CF f) { return ContextOf<model::Message, "id">(*this, c, f); }
FC E::fieldContext_Message_senderId(C c, CF f) { return ContextOf<model::Message, "senderId">(*this, c, f); }
FC E::fieldContext_Message_sender(C c, CF f) { return ContextOf<model::Message, "sender">(*this, c, f); }
FC E::fieldContext_Message_content(C c, CF f) { return ContextOf<model::Message, "content">(*this, c, f); }
FC E::fieldContext_Message_sentAt(C c, CF f) { return ContextOf<model::Message, "sentAt">(*this, c, f); }
FC E::fieldContext_Message_receivers(C c, CF f) {
  return ContextOf<model::Message, "receivers">(*this, c, f);
}
// "receivers" and "receiverObjects" are two fields of Message, each with a function of its own;
// neither stands in for the other.
FC E::fieldContext_Message_receiverObjects(C c, CF f) {
  return ContextOf<model::Message, "receiverObjects">(*this, c, f);
}
// Six records have "createdAt" and "updatedAt": User, Note, Service, Task, TaskStatus and Message.
// The literals are the same in all of them, so the record argument alone selects the right field,
// and a line copied from another record needs that argument changed.
FC E::fieldContext_Message_createdAt(C c, CF f) {
  return ContextOf<model::Message, "createdAt">(*this, c, f);
}
FC E::fieldContext_Message_updatedAt(C c, CF f) {
  return ContextOf<model::Message, "updatedAt">(*this, c, f);
}

}  // namespace graph
