/*
 * Ties optional cost functions to the schema's field tables at compile time. ComplexityRoot holds
 * the functions a caller may set, and CostsOf gives each one its position, as a member pointer in
 * a tuple. The lookup code goes through a table by index, reaches the sub-record through of and
 * the function through members, and takes an empty function to mean that no cost is set. The
 * records declare their members alphabetically while the tuples follow the tables, so the two
 * orders differ, and only the tuple's decides which field a function belongs to.
 */
#pragma once
// Optional cost functions per field, for a complexity limit: one record per type with fields, one member
// per field, named after the field with a capital first letter and "Id" written "ID". Each takes the
// child complexity; root fields with arguments also take their decoded arguments in the schema's order.
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "graph/model/inputs.hpp"
#include "graph/model/models.hpp"

namespace graph {

// Declarations are enough, because these classes serve here only as template arguments that select
// a CostsOf.
class QueryResolver;
class MutationResolver;
class SubscriptionResolver;

using FieldCost = std::function<int64_t(int64_t child)>;
using IDFieldCost = std::function<int64_t(int64_t child, std::string id)>;
// The input comes by value, so the cost function owns its copy. InputFieldCost<model::NewTask>,
// for one, is called with the child cost and a decoded NewTask.
template <class Input>
using InputFieldCost = std::function<int64_t(int64_t child, Input input)>;
// Arguments are passed by position, so id must stay ahead of input, as in the table of the root
// field.
template <class Input>
using IDInputFieldCost = std::function<int64_t(int64_t child, std::string id, Input input)>;

// Default construction leaves every function empty, so an untouched root sets no cost at all. With
// Note.Title set to a function that returns child + 1, a child complexity of 4 gives 5 for that
// field.
struct ComplexityRoot {
  struct AuthPayloadComplexity {
    FieldCost Token, User;
  } AuthPayload;

  // Reordering members here doesn't change which field they belong to, since CostsOf names them.
  // It does affect designated initializers, which must follow the order of declaration.
  struct MessageComplexity {
    FieldCost Content, CreatedAt, ID, ReceiverObjects, Receivers, Sender, SenderID, SentAt, UpdatedAt;
  } Message;

  // Creating takes an input, updating an id and an input, deleting an id alone. A signature that
  // can't accept the decoded arguments of its field fails to compile where RootCost calls it.
  struct MutationComplexity {
    InputFieldCost<model::NewMessage> CreateMessage;
    InputFieldCost<model::NewNote> CreateNote;
    InputFieldCost<model::NewPermission> CreatePermission;
    InputFieldCost<model::NewRole> CreateRole;
    InputFieldCost<model::NewService> CreateService;
    InputFieldCost<model::NewTask> CreateTask;
    InputFieldCost<model::NewTaskStatus> CreateTaskStatus;
    InputFieldCost<model::NewUser> CreateUser;
    IDFieldCost DeleteMessage, DeleteNote, DeletePermission, DeleteRole, DeleteService, DeleteTask,
        DeleteTaskStatus, DeleteUser;
    // Both arguments are strings, so the compiler would not notice if they were swapped; email
    // must come first, as in the field's argument table.
    std::function<int64_t(int64_t child, std::string email, std::string password)> Login;
    IDInputFieldCost<model::UpdateMessageInput> UpdateMessage;
    IDInputFieldCost<model::UpdateNoteInput> UpdateNote;
    IDInputFieldCost<model::UpdatePermissionInput> UpdatePermission;
    IDInputFieldCost<model::UpdateRoleInput> UpdateRole;
    IDInputFieldCost<model::UpdateServiceInput> UpdateService;
    IDInputFieldCost<model::UpdateTaskInput> UpdateTask;
    IDInputFieldCost<model::UpdateTaskStatusInput> UpdateTaskStatus;
    IDInputFieldCost<model::UpdateUserInput> UpdateUser;
  } Mutation;

  struct NoteComplexity {
    FieldCost Content, CreatedAt, ID, Service, ServiceID, Title, UpdatedAt, User, UserID;
  } Note;

  struct PermissionComplexity {
    FieldCost Code, Description, ID;
  } Permission;

  // The singular fields take the id of the wanted object, the plural ones only the child cost.
  struct QueryComplexity {
    IDFieldCost Message;
    FieldCost Messages;
    IDFieldCost Note;
    FieldCost Notes;
    IDFieldCost Permission;
    FieldCost Permissions;
    IDFieldCost Role;
    FieldCost Roles;
    IDFieldCost Service;
    FieldCost Services;
    IDFieldCost Task, TaskStatus;
    FieldCost TaskStatuses, Tasks;
    IDFieldCost User;
    FieldCost Users;
  } Query;

  struct RoleComplexity {
    FieldCost Description, ID, Name, Permissions;
  } Role;

  struct ServiceComplexity {
    FieldCost CreatedAt, CreatedBy, CreatedByID, Description, ID, Name, Participants, Tasks, UpdatedAt;
  } Service;

  // No arguments here, so these go through the branch of RootCost that decodes nothing.
  struct SubscriptionComplexity {
    FieldCost MessageAdded, TaskCreated, TaskDeleted, TaskUpdated;
  } Subscription;

  struct TaskComplexity {
    FieldCost Assignee, AssigneeID, Content, CreatedAt, CreatedBy, CreatedByID, DueDate, ID, Priority, Status,
        StatusID, Title, UpdatedAt, UpdatedBy, UpdatedByID;
  } Task;

  struct TaskStatusComplexity {
    FieldCost Code, CreatedAt, ID, Label, Tasks, UpdatedAt;
  } TaskStatus;

  struct UserComplexity {
    FieldCost CreatedAt, Email, ID, Roles, UpdatedAt;
  } User;
};

// Which member of ComplexityRoot is the cost of which field: for each type with fields, its sub-record and
// the sub-record's members in the order of the type's fields in its table (graph/model/fields.hpp,
// graph/root_fields.hpp).
template <class Described>
struct CostsOf;

// Index 0 is ID, although the record declares it third: MemberOf<model::User, 0> reads
// root.User.ID.
template <>
struct CostsOf<model::User> {
  using T = ComplexityRoot::UserComplexity;
  // A pointer to a member, not to an object, so it is a compile-time constant and works with
  // whichever root is passed in.
  static constexpr auto of = &ComplexityRoot::User;
  // All of these have the same type, so two swapped entries still compile and would charge one
  // field with the other's cost.
  static constexpr auto members = std::tuple{&T::ID, &T::Email, &T::Roles, &T::CreatedAt, &T::UpdatedAt};
};
template <>
struct CostsOf<model::Note> {
  using T = ComplexityRoot::NoteComplexity;
  static constexpr auto of = &ComplexityRoot::Note;
  static constexpr auto members =
      std::tuple{&T::ID,        &T::Title,   &T::Content,   &T::UserID,   &T::User,
                 &T::ServiceID, &T::Service, &T::CreatedAt, &T::UpdatedAt};
};
template <>
struct CostsOf<model::Role> {
  using T = ComplexityRoot::RoleComplexity;
  static constexpr auto of = &ComplexityRoot::Role;
  static constexpr auto members = std::tuple{&T::ID, &T::Name, &T::Description, &T::Permissions};
};
template <>
struct CostsOf<model::Permission> {
  using T = ComplexityRoot::PermissionComplexity;
  static constexpr auto of = &ComplexityRoot::Permission;
  static constexpr auto members = std::tuple{&T::ID, &T::Code, &T::Description};
};
template <>
struct CostsOf<model::AuthPayload> {
  using T = ComplexityRoot::AuthPayloadComplexity;
  static constexpr auto of = &ComplexityRoot::AuthPayload;
  static constexpr auto members = std::tuple{&T::Token, &T::User};
};
// Nine entries, which must equal the field count of model::Service; a new field needs a member in
// ServiceComplexity and an entry here at its position in the table.
template <>
struct CostsOf<model::Service> {
  using T = ComplexityRoot::ServiceComplexity;
  static constexpr auto of = &ComplexityRoot::Service;
  static constexpr auto members =
      std::tuple{&T::ID,           &T::Name,  &T::Description, &T::CreatedByID, &T::CreatedBy,
                 &T::Participants, &T::Tasks, &T::CreatedAt,   &T::UpdatedAt};
};
// An id and the object it refers to are separate fields with separate costs: index 9 is StatusID
// and index 10 is Status.
template <>
struct CostsOf<model::Task> {
  using T = ComplexityRoot::TaskComplexity;
  static constexpr auto of = &ComplexityRoot::Task;
  static constexpr auto members =
      std::tuple{&T::ID,          &T::Title,     &T::Content,    &T::CreatedByID, &T::CreatedBy,
                 &T::UpdatedByID, &T::UpdatedBy, &T::AssigneeID, &T::Assignee,    &T::StatusID,
                 &T::Status,      &T::DueDate,   &T::Priority,   &T::CreatedAt,   &T::UpdatedAt};
};
template <>
struct CostsOf<model::TaskStatus> {
  using T = ComplexityRoot::TaskStatusComplexity;
  static constexpr auto of = &ComplexityRoot::TaskStatus;
  static constexpr auto members =
      std::tuple{&T::ID, &T::Code, &T::Label, &T::Tasks, &T::CreatedAt, &T::UpdatedAt};
};
// Receivers, at index 5, comes before ReceiverObjects here, the reverse of their order in the
// record.
template <>
struct CostsOf<model::Message> {
  using T = ComplexityRoot::MessageComplexity;
  static constexpr auto of = &ComplexityRoot::Message;
  static constexpr auto members =
      std::tuple{&T::ID,        &T::SenderID,        &T::Sender,    &T::Content,  &T::SentAt,
                 &T::Receivers, &T::ReceiverObjects, &T::CreatedAt, &T::UpdatedAt};
};
// Root types are keyed by resolver class, having no model record. List and single lookup
// alternate: an even index is a list, such as 10 for Tasks, and the odd one after it takes an id,
// such as 11 for Task.
template <>
struct CostsOf<QueryResolver> {
  using T = ComplexityRoot::QueryComplexity;
  static constexpr auto of = &ComplexityRoot::Query;
  static constexpr auto members =
      std::tuple{&T::Users,        &T::User,       &T::Notes,    &T::Note,    &T::Roles, &T::Role,
                 &T::Permissions,  &T::Permission, &T::Services, &T::Service, &T::Tasks, &T::Task,
                 &T::TaskStatuses, &T::TaskStatus, &T::Messages, &T::Message};
};
// Login is index 0, then come create, update and delete for each of eight kinds, 25 entries in
// all. Task is the sixth kind, so its three start at 1 + 3 * 5 = 16. The delete entries share one
// type, so the compiler can't tell if two of them are swapped.
template <>
struct CostsOf<MutationResolver> {
  using T = ComplexityRoot::MutationComplexity;
  static constexpr auto of = &ComplexityRoot::Mutation;
  static constexpr auto members = std::tuple{&T::Login,
                                             &T::CreateUser,
                                             &T::UpdateUser,
                                             &T::DeleteUser,
                                             &T::CreateNote,
                                             &T::UpdateNote,
                                             &T::DeleteNote,
                                             &T::CreateRole,
                                             &T::UpdateRole,
                                             &T::DeleteRole,
                                             &T::CreatePermission,
                                             &T::UpdatePermission,
                                             &T::DeletePermission,
                                             &T::CreateService,
                                             &T::UpdateService,
                                             &T::DeleteService,
                                             &T::CreateTask,
                                             &T::UpdateTask,
                                             &T::DeleteTask,
                                             &T::CreateTaskStatus,
                                             &T::UpdateTaskStatus,
                                             &T::DeleteTaskStatus,
                                             &T::CreateMessage,
                                             &T::UpdateMessage,
                                             &T::DeleteMessage};
};
// TaskCreated is index 0 here but declared second in the record, after MessageAdded, which comes
// last in this tuple.
template <>
struct CostsOf<SubscriptionResolver> {
  using T = ComplexityRoot::SubscriptionComplexity;
  static constexpr auto of = &ComplexityRoot::Subscription;
  static constexpr auto members =
      std::tuple{&T::TaskCreated, &T::TaskUpdated, &T::TaskDeleted, &T::MessageAdded};
};

}  // namespace graph
