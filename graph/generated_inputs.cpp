// The sixteen input objects, under the names they have in their own right: each decoder reads its
// record's fields in the order of its table (UnmarshalInputOf), each wrapper is what the argument decoders
// call and puts a failure on the path (UnmarshalArgumentOf).
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using E = executionContext;
using C = const Context&;

}  // namespace

// The record in angle brackets is what selects the field table, so it has to be the same record as
// in the return type and the method's name. The input here is a RawArgs, the raw fields of one
// object, whereas the wrappers further down start from a V. The Decoded is passed on untouched, so
// a caller checks the same outcome that UnmarshalInputOf produced.
Decoded<model::NewUser> E::unmarshalInputNewUser(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewUser>(c, r);
}
// NewUser and UpdateUserInput are separate records with separate tables: a field added to the
// table of one is not read for the other until that table has it as well.
Decoded<model::UpdateUserInput> E::unmarshalInputUpdateUserInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateUserInput>(c, r);
}
Decoded<model::NewNote> E::unmarshalInputNewNote(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewNote>(c, r);
}
Decoded<model::UpdateNoteInput> E::unmarshalInputUpdateNoteInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateNoteInput>(c, r);
}
Decoded<model::NewRole> E::unmarshalInputNewRole(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewRole>(c, r);
}
Decoded<model::UpdateRoleInput> E::unmarshalInputUpdateRoleInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateRoleInput>(c, r);
}
Decoded<model::NewPermission> E::unmarshalInputNewPermission(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewPermission>(c, r);
}
Decoded<model::UpdatePermissionInput> E::unmarshalInputUpdatePermissionInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdatePermissionInput>(c, r);
}
Decoded<model::NewService> E::unmarshalInputNewService(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewService>(c, r);
}
Decoded<model::UpdateServiceInput> E::unmarshalInputUpdateServiceInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateServiceInput>(c, r);
}
// The body holds no rule of its own. A check written here would be missed by code that calls
// UnmarshalInputOf<model::NewTask> directly, so a rule for this input belongs in the record's
// table or in the template.
Decoded<model::NewTask> E::unmarshalInputNewTask(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewTask>(c, r);
}
Decoded<model::UpdateTaskInput> E::unmarshalInputUpdateTaskInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateTaskInput>(c, r);
}
Decoded<model::NewTaskStatus> E::unmarshalInputNewTaskStatus(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewTaskStatus>(c, r);
}
Decoded<model::UpdateTaskStatusInput> E::unmarshalInputUpdateTaskStatusInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateTaskStatusInput>(c, r);
}
Decoded<model::NewMessage> E::unmarshalInputNewMessage(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::NewMessage>(c, r);
}
Decoded<model::UpdateMessageInput> E::unmarshalInputUpdateMessageInput(C c, const RawArgs& r) {
  return UnmarshalInputOf<model::UpdateMessageInput>(c, r);
}

// This goes to the shared template and does not name unmarshalInputNewUser. Both bodies should
// stay plain forwards, so that the two entry points for one record cannot drift apart. V is not
// among the aliases at the top of this file; it comes from the included header.
Decoded<model::NewUser> E::unmarshalNNewUser(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewUser>(c, v);
}
Decoded<model::UpdateUserInput> E::unmarshalNUpdateUserInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateUserInput>(c, v);
}
Decoded<model::NewNote> E::unmarshalNNewNote(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewNote>(c, v);
}
Decoded<model::UpdateNoteInput> E::unmarshalNUpdateNoteInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateNoteInput>(c, v);
}
Decoded<model::NewRole> E::unmarshalNNewRole(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewRole>(c, v);
}
Decoded<model::UpdateRoleInput> E::unmarshalNUpdateRoleInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateRoleInput>(c, v);
}
Decoded<model::NewPermission> E::unmarshalNNewPermission(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewPermission>(c, v);
}
Decoded<model::UpdatePermissionInput> E::unmarshalNUpdatePermissionInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdatePermissionInput>(c, v);
}
Decoded<model::NewService> E::unmarshalNNewService(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewService>(c, v);
}
Decoded<model::UpdateServiceInput> E::unmarshalNUpdateServiceInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateServiceInput>(c, v);
}
// The parameter is a single value and not a set of named arguments, so picking the right argument
// by its name has to be done before this call.
Decoded<model::NewTask> E::unmarshalNNewTask(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewTask>(c, v);
}
Decoded<model::UpdateTaskInput> E::unmarshalNUpdateTaskInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateTaskInput>(c, v);
}
Decoded<model::NewTaskStatus> E::unmarshalNNewTaskStatus(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewTaskStatus>(c, v);
}
Decoded<model::UpdateTaskStatusInput> E::unmarshalNUpdateTaskStatusInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateTaskStatusInput>(c, v);
}
Decoded<model::NewMessage> E::unmarshalNNewMessage(C c, const V& v) {
  return UnmarshalArgumentOf<model::NewMessage>(c, v);
}
// An input record takes a pair of definitions, this one and unmarshalInputUpdateMessageInput, each
// declared in executionContext. A further record needs the same pair, with its own type in both
// the return type and the template argument.
Decoded<model::UpdateMessageInput> E::unmarshalNUpdateMessageInput(C c, const V& v) {
  return UnmarshalArgumentOf<model::UpdateMessageInput>(c, v);
}

}  // namespace graph
