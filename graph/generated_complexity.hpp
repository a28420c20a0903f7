#pragma once
// Optional cost functions per field, for a complexity limit: one record per type with fields, one member
// per field, named after the field with a capital first letter and "Id" written "ID". Each takes the
// child complexity; root fields with arguments also take their decoded arguments in the schema's order.
#include <cstdint>
#include <functional>
#include <string>

#include "graph/model/inputs.hpp"

namespace graph {

using FieldCost = std::function<int64_t(int64_t child)>;
using IDFieldCost = std::function<int64_t(int64_t child, std::string id)>;
template <class Input>
using InputFieldCost = std::function<int64_t(int64_t child, Input input)>;
template <class Input>
using IDInputFieldCost = std::function<int64_t(int64_t child, std::string id, Input input)>;

struct ComplexityRoot {
  struct AuthPayloadComplexity {
    FieldCost Token, User;
  } AuthPayload;

  struct MessageComplexity {
    FieldCost Content, CreatedAt, ID, ReceiverObjects, Receivers, Sender, SenderID, SentAt, UpdatedAt;
  } Message;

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

}  // namespace graph
