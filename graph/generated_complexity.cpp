// Complexity: the cost function of a field, when one is set; its arguments decoded as the field's own
// argument decoder does.
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using E = executionContext;
using Cost = std::optional<int64_t> (*)(const ComplexityRoot&, executionContext&, const Context&, int64_t,
                                        const gql::ValueObject&);

template <auto Type, auto Member>
std::optional<int64_t> Plain(const ComplexityRoot& root, executionContext&, const Context&, int64_t child,
                             const gql::ValueObject&) {
  const auto& cost = (root.*Type).*Member;
  if (!cost) return std::nullopt;
  return cost(child);
}

template <auto Type, auto Member, auto Decoder>
std::optional<int64_t> WithID(const ComplexityRoot& root, executionContext& ec, const Context& ctx,
                              int64_t child, const gql::ValueObject& raw) {
  const auto& cost = (root.*Type).*Member;
  if (!cost) return std::nullopt;
  auto args = (ec.*Decoder)(ctx, raw);
  if (!args.ok()) return std::nullopt;
  return cost(child, args->template Require<std::string>("id"));
}

template <class F>
struct InputOf;
template <class Input>
struct InputOf<InputFieldCost<Input>> {
  using type = Input;
};
template <class Input>
struct InputOf<IDInputFieldCost<Input>> {
  using type = Input;
};

template <auto Member, auto Decoder>
std::optional<int64_t> WithInput(const ComplexityRoot& root, executionContext& ec, const Context& ctx,
                                 int64_t child, const gql::ValueObject& raw) {
  const auto& cost = root.Mutation.*Member;
  if (!cost) return std::nullopt;
  auto args = (ec.*Decoder)(ctx, raw);
  if (!args.ok()) return std::nullopt;
  using Input = typename InputOf<std::decay_t<decltype(cost)>>::type;
  return cost(child, args->template Require<Input>("input"));
}

template <auto Member, auto Decoder>
std::optional<int64_t> WithIDInput(const ComplexityRoot& root, executionContext& ec, const Context& ctx,
                                   int64_t child, const gql::ValueObject& raw) {
  const auto& cost = root.Mutation.*Member;
  if (!cost) return std::nullopt;
  auto args = (ec.*Decoder)(ctx, raw);
  if (!args.ok()) return std::nullopt;
  using Input = typename InputOf<std::decay_t<decltype(cost)>>::type;
  return cost(child, args->template Require<std::string>("id"), args->template Require<Input>("input"));
}

std::optional<int64_t> Login(const ComplexityRoot& root, executionContext& ec, const Context& ctx,
                             int64_t child, const gql::ValueObject& raw) {
  const auto& cost = root.Mutation.Login;
  if (!cost) return std::nullopt;
  auto args = ec.field_Mutation_login_args(ctx, raw);
  if (!args.ok()) return std::nullopt;
  return cost(child, args->Require<std::string>("email"), args->Require<std::string>("password"));
}

constexpr std::pair<std::string_view, Cost> kCosts[] = {
    {"User.id", &Plain<&ComplexityRoot::User, &ComplexityRoot::UserComplexity::ID>},
    {"User.email", &Plain<&ComplexityRoot::User, &ComplexityRoot::UserComplexity::Email>},
    {"User.roles", &Plain<&ComplexityRoot::User, &ComplexityRoot::UserComplexity::Roles>},
    {"User.createdAt", &Plain<&ComplexityRoot::User, &ComplexityRoot::UserComplexity::CreatedAt>},
    {"User.updatedAt", &Plain<&ComplexityRoot::User, &ComplexityRoot::UserComplexity::UpdatedAt>},
    {"Note.id", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::ID>},
    {"Note.title", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::Title>},
    {"Note.content", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::Content>},
    {"Note.userId", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::UserID>},
    {"Note.user", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::User>},
    {"Note.serviceId", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::ServiceID>},
    {"Note.service", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::Service>},
    {"Note.createdAt", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::CreatedAt>},
    {"Note.updatedAt", &Plain<&ComplexityRoot::Note, &ComplexityRoot::NoteComplexity::UpdatedAt>},
    {"Role.id", &Plain<&ComplexityRoot::Role, &ComplexityRoot::RoleComplexity::ID>},
    {"Role.name", &Plain<&ComplexityRoot::Role, &ComplexityRoot::RoleComplexity::Name>},
    {"Role.description", &Plain<&ComplexityRoot::Role, &ComplexityRoot::RoleComplexity::Description>},
    {"Role.permissions", &Plain<&ComplexityRoot::Role, &ComplexityRoot::RoleComplexity::Permissions>},
    {"Permission.id", &Plain<&ComplexityRoot::Permission, &ComplexityRoot::PermissionComplexity::ID>},
    {"Permission.code", &Plain<&ComplexityRoot::Permission, &ComplexityRoot::PermissionComplexity::Code>},
    {"Permission.description",
     &Plain<&ComplexityRoot::Permission, &ComplexityRoot::PermissionComplexity::Description>},
    {"AuthPayload.token",
     &Plain<&ComplexityRoot::AuthPayload, &ComplexityRoot::AuthPayloadComplexity::Token>},
    {"AuthPayload.user", &Plain<&ComplexityRoot::AuthPayload, &ComplexityRoot::AuthPayloadComplexity::User>},
    {"Service.id", &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::ID>},
    {"Service.name", &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::Name>},
    {"Service.description",
     &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::Description>},
    {"Service.createdById",
     &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::CreatedByID>},
    {"Service.createdBy", &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::CreatedBy>},
    {"Service.participants",
     &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::Participants>},
    {"Service.tasks", &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::Tasks>},
    {"Service.createdAt", &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::CreatedAt>},
    {"Service.updatedAt", &Plain<&ComplexityRoot::Service, &ComplexityRoot::ServiceComplexity::UpdatedAt>},
    {"Task.id", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::ID>},
    {"Task.title", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::Title>},
    {"Task.content", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::Content>},
    {"Task.createdById", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::CreatedByID>},
    {"Task.createdBy", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::CreatedBy>},
    {"Task.updatedById", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::UpdatedByID>},
    {"Task.updatedBy", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::UpdatedBy>},
    {"Task.assigneeId", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::AssigneeID>},
    {"Task.assignee", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::Assignee>},
    {"Task.statusId", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::StatusID>},
    {"Task.status", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::Status>},
    {"Task.dueDate", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::DueDate>},
    {"Task.priority", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::Priority>},
    {"Task.createdAt", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::CreatedAt>},
    {"Task.updatedAt", &Plain<&ComplexityRoot::Task, &ComplexityRoot::TaskComplexity::UpdatedAt>},
    {"TaskStatus.id", &Plain<&ComplexityRoot::TaskStatus, &ComplexityRoot::TaskStatusComplexity::ID>},
    {"TaskStatus.code", &Plain<&ComplexityRoot::TaskStatus, &ComplexityRoot::TaskStatusComplexity::Code>},
    {"TaskStatus.label", &Plain<&ComplexityRoot::TaskStatus, &ComplexityRoot::TaskStatusComplexity::Label>},
    {"TaskStatus.tasks", &Plain<&ComplexityRoot::TaskStatus, &ComplexityRoot::TaskStatusComplexity::Tasks>},
    {"TaskStatus.createdAt",
     &Plain<&ComplexityRoot::TaskStatus, &ComplexityRoot::TaskStatusComplexity::CreatedAt>},
    {"TaskStatus.updatedAt",
     &Plain<&ComplexityRoot::TaskStatus, &ComplexityRoot::TaskStatusComplexity::UpdatedAt>},
    {"Message.id", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::ID>},
    {"Message.senderId", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::SenderID>},
    {"Message.sender", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::Sender>},
    {"Message.content", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::Content>},
    {"Message.sentAt", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::SentAt>},
    {"Message.receivers", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::Receivers>},
    {"Message.receiverObjects",
     &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::ReceiverObjects>},
    {"Message.createdAt", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::CreatedAt>},
    {"Message.updatedAt", &Plain<&ComplexityRoot::Message, &ComplexityRoot::MessageComplexity::UpdatedAt>},
    {"Query.users", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Users>},
    {"Query.user",
     &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::User, &E::field_Query_user_args>},
    {"Query.notes", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Notes>},
    {"Query.note",
     &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Note, &E::field_Query_note_args>},
    {"Query.roles", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Roles>},
    {"Query.role",
     &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Role, &E::field_Query_role_args>},
    {"Query.permissions", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Permissions>},
    {"Query.permission", &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Permission,
                                 &E::field_Query_permission_args>},
    {"Query.services", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Services>},
    {"Query.service", &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Service,
                              &E::field_Query_service_args>},
    {"Query.tasks", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Tasks>},
    {"Query.task",
     &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Task, &E::field_Query_task_args>},
    {"Query.taskStatuses", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::TaskStatuses>},
    {"Query.taskStatus", &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::TaskStatus,
                                 &E::field_Query_taskStatus_args>},
    {"Query.messages", &Plain<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Messages>},
    {"Query.message", &WithID<&ComplexityRoot::Query, &ComplexityRoot::QueryComplexity::Message,
                              &E::field_Query_message_args>},
    {"Mutation.login", &Login},
    {"Mutation.createUser",
     &WithInput<&ComplexityRoot::MutationComplexity::CreateUser, &E::field_Mutation_createUser_args>},
    {"Mutation.updateUser",
     &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateUser, &E::field_Mutation_updateUser_args>},
    {"Mutation.deleteUser",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteUser,
             &E::field_Mutation_deleteUser_args>},
    {"Mutation.createNote",
     &WithInput<&ComplexityRoot::MutationComplexity::CreateNote, &E::field_Mutation_createNote_args>},
    {"Mutation.updateNote",
     &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateNote, &E::field_Mutation_updateNote_args>},
    {"Mutation.deleteNote",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteNote,
             &E::field_Mutation_deleteNote_args>},
    {"Mutation.createRole",
     &WithInput<&ComplexityRoot::MutationComplexity::CreateRole, &E::field_Mutation_createRole_args>},
    {"Mutation.updateRole",
     &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateRole, &E::field_Mutation_updateRole_args>},
    {"Mutation.deleteRole",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteRole,
             &E::field_Mutation_deleteRole_args>},
    {"Mutation.createPermission", &WithInput<&ComplexityRoot::MutationComplexity::CreatePermission,
                                             &E::field_Mutation_createPermission_args>},
    {"Mutation.updatePermission", &WithIDInput<&ComplexityRoot::MutationComplexity::UpdatePermission,
                                               &E::field_Mutation_updatePermission_args>},
    {"Mutation.deletePermission",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeletePermission,
             &E::field_Mutation_deletePermission_args>},
    {"Mutation.createService",
     &WithInput<&ComplexityRoot::MutationComplexity::CreateService, &E::field_Mutation_createService_args>},
    {"Mutation.updateService",
     &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateService, &E::field_Mutation_updateService_args>},
    {"Mutation.deleteService",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteService,
             &E::field_Mutation_deleteService_args>},
    {"Mutation.createTask",
     &WithInput<&ComplexityRoot::MutationComplexity::CreateTask, &E::field_Mutation_createTask_args>},
    {"Mutation.updateTask",
     &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateTask, &E::field_Mutation_updateTask_args>},
    {"Mutation.deleteTask",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteTask,
             &E::field_Mutation_deleteTask_args>},
    {"Mutation.createTaskStatus", &WithInput<&ComplexityRoot::MutationComplexity::CreateTaskStatus,
                                             &E::field_Mutation_createTaskStatus_args>},
    {"Mutation.updateTaskStatus", &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateTaskStatus,
                                               &E::field_Mutation_updateTaskStatus_args>},
    {"Mutation.deleteTaskStatus",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteTaskStatus,
             &E::field_Mutation_deleteTaskStatus_args>},
    {"Mutation.createMessage",
     &WithInput<&ComplexityRoot::MutationComplexity::CreateMessage, &E::field_Mutation_createMessage_args>},
    {"Mutation.updateMessage",
     &WithIDInput<&ComplexityRoot::MutationComplexity::UpdateMessage, &E::field_Mutation_updateMessage_args>},
    {"Mutation.deleteMessage",
     &WithID<&ComplexityRoot::Mutation, &ComplexityRoot::MutationComplexity::DeleteMessage,
             &E::field_Mutation_deleteMessage_args>},
    {"Subscription.taskCreated",
     &Plain<&ComplexityRoot::Subscription, &ComplexityRoot::SubscriptionComplexity::TaskCreated>},
    {"Subscription.taskUpdated",
     &Plain<&ComplexityRoot::Subscription, &ComplexityRoot::SubscriptionComplexity::TaskUpdated>},
    {"Subscription.taskDeleted",
     &Plain<&ComplexityRoot::Subscription, &ComplexityRoot::SubscriptionComplexity::TaskDeleted>},
    {"Subscription.messageAdded",
     &Plain<&ComplexityRoot::Subscription, &ComplexityRoot::SubscriptionComplexity::MessageAdded>},
};

}  // namespace

std::optional<int64_t> executableSchema::Complexity(const Context& ctx, std::string_view type_name,
                                                    std::string_view field_name, int64_t child_complexity,
                                                    const gql::ValueObject& raw_args) const {
  executionContext ec(nullptr, *this);
  std::string key;
  key.reserve(type_name.size() + 1 + field_name.size());
  key.append(type_name).append(".").append(field_name);
  for (const auto& [name, cost] : kCosts) {
    if (name == key) return cost(complexity_root_, ec, ctx, child_complexity, raw_args);
  }
  return std::nullopt;
}

}  // namespace graph
