// The root executors of Query, Mutation and Subscription and the resolvers of their 45 fields.
#include <exception>

#include "graph/generated_context.hpp"
#include "platform/graphql/introspection/introspection.hpp"

namespace graph {
namespace {

constexpr std::string_view queryImplementors[] = {"Query"};
constexpr std::string_view mutationImplementors[] = {"Mutation"};
constexpr std::string_view subscriptionImplementors[] = {"Subscription"};

struct RootFieldRow {
  std::string_view name;
  bool non_null;  // a null result makes "data" null
  ResponseValue (executionContext::*resolve)(const Context&, const CollectedField&);
};

using E = executionContext;

constexpr RootFieldRow kQueryFields[] = {
    {"users", kNonNull, &E::_Query_users},
    {"user", kNullable, &E::_Query_user},
    {"notes", kNonNull, &E::_Query_notes},
    {"note", kNullable, &E::_Query_note},
    {"roles", kNonNull, &E::_Query_roles},
    {"role", kNullable, &E::_Query_role},
    {"permissions", kNonNull, &E::_Query_permissions},
    {"permission", kNullable, &E::_Query_permission},
    {"services", kNonNull, &E::_Query_services},
    {"service", kNullable, &E::_Query_service},
    {"tasks", kNonNull, &E::_Query_tasks},
    {"task", kNullable, &E::_Query_task},
    {"taskStatuses", kNonNull, &E::_Query_taskStatuses},
    {"taskStatus", kNullable, &E::_Query_taskStatus},
    {"messages", kNonNull, &E::_Query_messages},
    {"message", kNullable, &E::_Query_message},
};

constexpr RootFieldRow kMutationFields[] = {
    {"login", kNonNull, &E::_Mutation_login},
    {"createUser", kNonNull, &E::_Mutation_createUser},
    {"updateUser", kNonNull, &E::_Mutation_updateUser},
    {"deleteUser", kNonNull, &E::_Mutation_deleteUser},
    {"createNote", kNonNull, &E::_Mutation_createNote},
    {"updateNote", kNonNull, &E::_Mutation_updateNote},
    {"deleteNote", kNonNull, &E::_Mutation_deleteNote},
    {"createRole", kNonNull, &E::_Mutation_createRole},
    {"updateRole", kNonNull, &E::_Mutation_updateRole},
    {"deleteRole", kNonNull, &E::_Mutation_deleteRole},
    {"createPermission", kNonNull, &E::_Mutation_createPermission},
    {"updatePermission", kNonNull, &E::_Mutation_updatePermission},
    {"deletePermission", kNonNull, &E::_Mutation_deletePermission},
    {"createService", kNonNull, &E::_Mutation_createService},
    {"updateService", kNonNull, &E::_Mutation_updateService},
    {"deleteService", kNonNull, &E::_Mutation_deleteService},
    {"createTask", kNonNull, &E::_Mutation_createTask},
    {"updateTask", kNonNull, &E::_Mutation_updateTask},
    {"deleteTask", kNonNull, &E::_Mutation_deleteTask},
    {"createTaskStatus", kNonNull, &E::_Mutation_createTaskStatus},
    {"updateTaskStatus", kNonNull, &E::_Mutation_updateTaskStatus},
    {"deleteTaskStatus", kNonNull, &E::_Mutation_deleteTaskStatus},
    {"createMessage", kNonNull, &E::_Mutation_createMessage},
    {"updateMessage", kNonNull, &E::_Mutation_updateMessage},
    {"deleteMessage", kNonNull, &E::_Mutation_deleteMessage},
};

struct SubscriptionFieldRow {
  std::string_view name;
  std::optional<NextEvent> (executionContext::*resolve)(const Context&, const CollectedField&);
};

constexpr SubscriptionFieldRow kSubscriptionFields[] = {
    {"taskCreated", &E::_Subscription_taskCreated},
    {"taskUpdated", &E::_Subscription_taskUpdated},
    {"taskDeleted", &E::_Subscription_taskDeleted},
    {"messageAdded", &E::_Subscription_messageAdded},
};

template <class Row, size_t N>
const Row& Find(const Row (&rows)[N], std::string_view name) {
  for (const Row& row : rows) {
    if (row.name == name) return row;
  }
  throw std::logic_error("unknown field " + Quote(name));
}

}  // namespace

ResponseValue executionContext::_Query(const Context& ctx, SelectionSets sets) {
  const auto& fields = gql::CollectFields(*op_, sets, queryImplementors);
  const Context root = gql::WithRootObjectContext(ctx, "Query");
  gql::FieldSet out(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    const CollectedField& field = fields[i];
    const Context field_root = gql::WithRootFieldContext(root, {field.name(), &field});
    const std::string_view name = field.name();
    if (name == "__typename") {
      out.Set(i, ResponseValue::String("Query"));
    } else if (name == "__type" || name == "__schema") {
      out.Set(i,
              op_->RootField(field_root, [&](const Context& c) { return gql::Introspect(c, *op_, field); }));
    } else {
      const RootFieldRow& row = Find(kQueryFields, name);
      // The field runs under its own root context, whichever context the dispatch hands it.
      out.Concurrently(i, [this, field_root, &field, &out, &row](const Context&) {
        // A response already past its size limit is given up: what is not started yet does not start.
        if (const gql::ResponseBudget* budget = gql::GetResponseBudget(field_root);
            budget != nullptr && budget->exceeded()) {
          return ResponseValue::Null();
        }
        return op_->RootField(field_root, [&](const Context& c) {
          try {
            ResponseValue value = (this->*row.resolve)(c, field);
            if (row.non_null && value.IsNull()) out.AddInvalid();
            return value;
          } catch (...) {
            gql::AddError(c, op_->Recover(c, std::current_exception()));
            return ResponseValue::Null();
          }
        });
      });
    }
  }
  return FinishRoot(root, out);
}

ResponseValue executionContext::FinishRoot(const Context& ctx, gql::FieldSet& out) {
  if (std::string* text = std::exchange(root_text_, nullptr)) return out.DispatchInto(ctx, *text);
  out.Dispatch(ctx);
  return std::move(out).Finish();
}

ResponseValue executionContext::_Mutation(const Context& ctx, SelectionSets sets) {
  const auto& fields = gql::CollectFields(*op_, sets, mutationImplementors);
  const Context root = gql::WithRootObjectContext(ctx, "Mutation");
  gql::FieldSet out(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    const CollectedField& field = fields[i];
    const Context field_root = gql::WithRootFieldContext(root, {field.name(), &field});
    if (field.name() == "__typename") {
      out.Set(i, ResponseValue::String("Mutation"));
      continue;
    }
    const RootFieldRow& row = Find(kMutationFields, field.name());
    ResponseValue value =
        op_->RootField(field_root, [&](const Context& c) { return (this->*row.resolve)(c, field); });
    if (row.non_null && value.IsNull()) out.AddInvalid();
    out.Set(i, std::move(value));
  }
  return FinishRoot(root, out);
}

std::optional<NextEvent> executionContext::_Subscription(const Context& ctx, SelectionSets sets) {
  const auto& fields = gql::CollectFields(*op_, sets, subscriptionImplementors);
  const Context root = gql::WithRootObjectContext(ctx, "Subscription");
  if (fields.size() != 1) {
    gql::AddError(root, gql::GraphQLError("must subscribe to exactly one stream"));
    return std::nullopt;
  }
  const CollectedField& field = fields.front();
  return (this->*Find(kSubscriptionFields, field.name()).resolve)(root, field);
}

// ---- Query
// -------------------------------------------------------------------------------------------------

ResponseValue executionContext::_Query_users(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_users,
      [this](const Context& c) { return resolvers().Query()->Users(c); }, &E::marshalNUserList, kNonNull);
}

ResponseValue executionContext::_Query_user(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_user,
      [this](const Context& c) { return resolvers().Query()->User(c, Argument<std::string>(c, "id")); },
      &E::marshalOUser, kNullable);
}

ResponseValue executionContext::_Query_notes(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_notes,
      [this](const Context& c) { return resolvers().Query()->Notes(c); }, &E::marshalNNoteList, kNonNull);
}

ResponseValue executionContext::_Query_note(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_note,
      [this](const Context& c) { return resolvers().Query()->Note(c, Argument<std::string>(c, "id")); },
      &E::marshalONote, kNullable);
}

ResponseValue executionContext::_Query_roles(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_roles,
      [this](const Context& c) { return resolvers().Query()->Roles(c); }, &E::marshalNRoleList, kNonNull);
}

ResponseValue executionContext::_Query_role(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_role,
      [this](const Context& c) { return resolvers().Query()->Role(c, Argument<std::string>(c, "id")); },
      &E::marshalORole, kNullable);
}

ResponseValue executionContext::_Query_permissions(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_permissions,
      [this](const Context& c) { return resolvers().Query()->Permissions(c); }, &E::marshalNPermissionList,
      kNonNull);
}

ResponseValue executionContext::_Query_permission(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_permission,
      [this](const Context& c) { return resolvers().Query()->Permission(c, Argument<std::string>(c, "id")); },
      &E::marshalOPermission, kNullable);
}

ResponseValue executionContext::_Query_services(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_services,
      [this](const Context& c) { return resolvers().Query()->Services(c); }, &E::marshalNServiceList,
      kNonNull);
}

ResponseValue executionContext::_Query_service(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_service,
      [this](const Context& c) { return resolvers().Query()->Service(c, Argument<std::string>(c, "id")); },
      &E::marshalOService, kNullable);
}

ResponseValue executionContext::_Query_tasks(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_tasks,
      [this](const Context& c) { return resolvers().Query()->Tasks(c); }, &E::marshalNTaskList, kNonNull);
}

ResponseValue executionContext::_Query_task(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_task,
      [this](const Context& c) { return resolvers().Query()->Task(c, Argument<std::string>(c, "id")); },
      &E::marshalOTask, kNullable);
}

ResponseValue executionContext::_Query_taskStatuses(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_taskStatuses,
      [this](const Context& c) { return resolvers().Query()->TaskStatuses(c); }, &E::marshalNTaskStatusList,
      kNonNull);
}

ResponseValue executionContext::_Query_taskStatus(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_taskStatus,
      [this](const Context& c) { return resolvers().Query()->TaskStatus(c, Argument<std::string>(c, "id")); },
      &E::marshalOTaskStatus, kNullable);
}

ResponseValue executionContext::_Query_messages(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_messages,
      [this](const Context& c) { return resolvers().Query()->Messages(c); }, &E::marshalNMessageList,
      kNonNull);
}

ResponseValue executionContext::_Query_message(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Query_message,
      [this](const Context& c) { return resolvers().Query()->Message(c, Argument<std::string>(c, "id")); },
      &E::marshalOMessage, kNullable);
}

// ---- Mutation
// ----------------------------------------------------------------------------------------------

ResponseValue executionContext::_Mutation_login(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_login,
      [this](const Context& c) {
        return resolvers().Mutation()->Login(c, Argument<std::string>(c, "email"),
                                             Argument<std::string>(c, "password"));
      },
      &E::marshalNAuthPayload, kNonNull);
}

ResponseValue executionContext::_Mutation_createUser(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createUser,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateUser(c, Argument<model::NewUser>(c, "input"));
      },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Mutation_updateUser(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateUser,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateUser(c, Argument<std::string>(c, "id"),
                                                  Argument<model::UpdateUserInput>(c, "input"));
      },
      &E::marshalNUser, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteUser(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteUser,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteUser(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createNote(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createNote,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateNote(c, Argument<model::NewNote>(c, "input"));
      },
      &E::marshalNNote, kNonNull);
}

ResponseValue executionContext::_Mutation_updateNote(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateNote,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateNote(c, Argument<std::string>(c, "id"),
                                                  Argument<model::UpdateNoteInput>(c, "input"));
      },
      &E::marshalNNote, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteNote(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteNote,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteNote(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createRole(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createRole,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateRole(c, Argument<model::NewRole>(c, "input"));
      },
      &E::marshalNRole, kNonNull);
}

ResponseValue executionContext::_Mutation_updateRole(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateRole,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateRole(c, Argument<std::string>(c, "id"),
                                                  Argument<model::UpdateRoleInput>(c, "input"));
      },
      &E::marshalNRole, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteRole(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteRole,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteRole(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createPermission(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createPermission,
      [this](const Context& c) {
        return resolvers().Mutation()->CreatePermission(c, Argument<model::NewPermission>(c, "input"));
      },
      &E::marshalNPermission, kNonNull);
}

ResponseValue executionContext::_Mutation_updatePermission(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updatePermission,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdatePermission(c, Argument<std::string>(c, "id"),
                                                        Argument<model::UpdatePermissionInput>(c, "input"));
      },
      &E::marshalNPermission, kNonNull);
}

ResponseValue executionContext::_Mutation_deletePermission(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deletePermission,
      [this](const Context& c) {
        return resolvers().Mutation()->DeletePermission(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createService(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createService,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateService(c, Argument<model::NewService>(c, "input"));
      },
      &E::marshalNService, kNonNull);
}

ResponseValue executionContext::_Mutation_updateService(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateService,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateService(c, Argument<std::string>(c, "id"),
                                                     Argument<model::UpdateServiceInput>(c, "input"));
      },
      &E::marshalNService, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteService(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteService,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteService(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createTask(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createTask,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateTask(c, Argument<model::NewTask>(c, "input"));
      },
      &E::marshalNTask, kNonNull);
}

ResponseValue executionContext::_Mutation_updateTask(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateTask,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateTask(c, Argument<std::string>(c, "id"),
                                                  Argument<model::UpdateTaskInput>(c, "input"));
      },
      &E::marshalNTask, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteTask(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteTask,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteTask(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createTaskStatus(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createTaskStatus,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateTaskStatus(c, Argument<model::NewTaskStatus>(c, "input"));
      },
      &E::marshalNTaskStatus, kNonNull);
}

ResponseValue executionContext::_Mutation_updateTaskStatus(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateTaskStatus,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateTaskStatus(c, Argument<std::string>(c, "id"),
                                                        Argument<model::UpdateTaskStatusInput>(c, "input"));
      },
      &E::marshalNTaskStatus, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteTaskStatus(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteTaskStatus,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteTaskStatus(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

ResponseValue executionContext::_Mutation_createMessage(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_createMessage,
      [this](const Context& c) {
        return resolvers().Mutation()->CreateMessage(c, Argument<model::NewMessage>(c, "input"));
      },
      &E::marshalNMessage, kNonNull);
}

ResponseValue executionContext::_Mutation_updateMessage(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_updateMessage,
      [this](const Context& c) {
        return resolvers().Mutation()->UpdateMessage(c, Argument<std::string>(c, "id"),
                                                     Argument<model::UpdateMessageInput>(c, "input"));
      },
      &E::marshalNMessage, kNonNull);
}

ResponseValue executionContext::_Mutation_deleteMessage(const Context& ctx, const CollectedField& field) {
  return ResolveRoot(
      ctx, field, &E::fieldContext_Mutation_deleteMessage,
      [this](const Context& c) {
        return resolvers().Mutation()->DeleteMessage(c, Argument<std::string>(c, "id"));
      },
      &E::marshalNBoolean2bool, kNonNull);
}

// ---- Subscription
// ------------------------------------------------------------------------------------------

std::optional<NextEvent> executionContext::_Subscription_taskCreated(const Context& ctx,
                                                                     const CollectedField& field) {
  return Stream(
      ctx, field, &E::fieldContext_Subscription_taskCreated,
      [this](const Context& c) { return resolvers().Subscription()->TaskCreated(c); }, &E::marshalNTask);
}

std::optional<NextEvent> executionContext::_Subscription_taskUpdated(const Context& ctx,
                                                                     const CollectedField& field) {
  return Stream(
      ctx, field, &E::fieldContext_Subscription_taskUpdated,
      [this](const Context& c) { return resolvers().Subscription()->TaskUpdated(c); }, &E::marshalNTask);
}

std::optional<NextEvent> executionContext::_Subscription_taskDeleted(const Context& ctx,
                                                                     const CollectedField& field) {
  return Stream(
      ctx, field, &E::fieldContext_Subscription_taskDeleted,
      [this](const Context& c) { return resolvers().Subscription()->TaskDeleted(c); }, &E::marshalNTask);
}

std::optional<NextEvent> executionContext::_Subscription_messageAdded(const Context& ctx,
                                                                      const CollectedField& field) {
  return Stream(
      ctx, field, &E::fieldContext_Subscription_messageAdded,
      [this](const Context& c) { return resolvers().Subscription()->MessageAdded(c); }, &E::marshalNMessage);
}

}  // namespace graph
