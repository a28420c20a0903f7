#pragma once
// One description of each root field of Query, Mutation and Subscription: its name, the domain operation
// behind it, whether the schema makes its result non-null, and its arguments in the schema's order, one
// for each parameter of the operation after the context. The GraphQL binding and the agent endpoint's
// query and mutate tools are both made from these, and a test holds them against the parsed schema.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/model/fields.hpp"
#include "graph/resolver.hpp"

namespace graph {

// An argument: ID or String for a parameter that takes text, model::kRecord for an input record. Every
// argument of the schema is non-null.
struct RootArgument {
  std::string_view name;
  model::Kind kind;
};
inline constexpr RootArgument kIdArgument{"id", model::kID};
inline constexpr RootArgument kInputArgument{"input", model::kRecord};

// What an operation gives inside its Result, and the types of its parameters after the context (text
// parameters as std::string_view).
template <class Op>
struct Operation;
template <class View, class Given, class... Parameters>
struct Operation<Result<Given> (View::*)(const platform::Context&, Parameters...) const> {
  using Value = Given;
  using ParameterTypes = std::tuple<std::remove_cvref_t<Parameters>...>;
};

template <class Op, std::size_t N>
struct RootField {
  static constexpr std::size_t kArguments = N;
  using Value = typename Operation<Op>::Value;
  template <std::size_t I>
  using Parameter = std::tuple_element_t<I, typename Operation<Op>::ParameterTypes>;

  std::string_view name;
  Op op;
  bool non_null;
  std::array<RootArgument, N> arguments;
};

template <class Op, class... A>
constexpr RootField<Op, sizeof...(A)> Root(std::string_view name, Op op, bool non_null, A... arguments) {
  static_assert(sizeof...(A) == std::tuple_size_v<typename Operation<Op>::ParameterTypes>,
                "one argument for each parameter of the operation");
  return {name, op, non_null, {arguments...}};
}

// Specialised for the three views below: the root type's name and its fields.
template <class View>
struct RootFields;

template <>
struct RootFields<QueryResolver> {
  using Q = QueryResolver;
  static constexpr std::string_view name = "Query";
  static constexpr auto fields = std::tuple{
      Root("users", &Q::Users, model::kNonNull),
      Root("user", &Q::User, model::kNullable, kIdArgument),
      Root("notes", &Q::Notes, model::kNonNull),
      Root("note", &Q::Note, model::kNullable, kIdArgument),
      Root("roles", &Q::Roles, model::kNonNull),
      Root("role", &Q::Role, model::kNullable, kIdArgument),
      Root("permissions", &Q::Permissions, model::kNonNull),
      Root("permission", &Q::Permission, model::kNullable, kIdArgument),
      Root("services", &Q::Services, model::kNonNull),
      Root("service", &Q::Service, model::kNullable, kIdArgument),
      Root("tasks", &Q::Tasks, model::kNonNull),
      Root("task", &Q::Task, model::kNullable, kIdArgument),
      Root("taskStatuses", &Q::TaskStatuses, model::kNonNull),
      Root("taskStatus", &Q::TaskStatus, model::kNullable, kIdArgument),
      Root("messages", &Q::Messages, model::kNonNull),
      Root("message", &Q::Message, model::kNullable, kIdArgument),
  };
};

template <>
struct RootFields<MutationResolver> {
  using M = MutationResolver;
  static constexpr std::string_view name = "Mutation";
  static constexpr auto fields = std::tuple{
      Root("login", &M::Login, model::kNonNull, RootArgument{"email", model::kString},
           RootArgument{"password", model::kString}),
      Root("createUser", &M::CreateUser, model::kNonNull, kInputArgument),
      Root("updateUser", &M::UpdateUser, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteUser", &M::DeleteUser, model::kNonNull, kIdArgument),
      Root("createNote", &M::CreateNote, model::kNonNull, kInputArgument),
      Root("updateNote", &M::UpdateNote, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteNote", &M::DeleteNote, model::kNonNull, kIdArgument),
      Root("createRole", &M::CreateRole, model::kNonNull, kInputArgument),
      Root("updateRole", &M::UpdateRole, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteRole", &M::DeleteRole, model::kNonNull, kIdArgument),
      Root("createPermission", &M::CreatePermission, model::kNonNull, kInputArgument),
      Root("updatePermission", &M::UpdatePermission, model::kNonNull, kIdArgument, kInputArgument),
      Root("deletePermission", &M::DeletePermission, model::kNonNull, kIdArgument),
      Root("createService", &M::CreateService, model::kNonNull, kInputArgument),
      Root("updateService", &M::UpdateService, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteService", &M::DeleteService, model::kNonNull, kIdArgument),
      Root("createTask", &M::CreateTask, model::kNonNull, kInputArgument),
      Root("updateTask", &M::UpdateTask, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteTask", &M::DeleteTask, model::kNonNull, kIdArgument),
      Root("createTaskStatus", &M::CreateTaskStatus, model::kNonNull, kInputArgument),
      Root("updateTaskStatus", &M::UpdateTaskStatus, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteTaskStatus", &M::DeleteTaskStatus, model::kNonNull, kIdArgument),
      Root("createMessage", &M::CreateMessage, model::kNonNull, kInputArgument),
      Root("updateMessage", &M::UpdateMessage, model::kNonNull, kIdArgument, kInputArgument),
      Root("deleteMessage", &M::DeleteMessage, model::kNonNull, kIdArgument),
  };
};

template <>
struct RootFields<SubscriptionResolver> {
  using S = SubscriptionResolver;
  static constexpr std::string_view name = "Subscription";
  static constexpr auto fields = std::tuple{
      Root("taskCreated", &S::TaskCreated, model::kNonNull),
      Root("taskUpdated", &S::TaskUpdated, model::kNonNull),
      Root("taskDeleted", &S::TaskDeleted, model::kNonNull),
      Root("messageAdded", &S::MessageAdded, model::kNonNull),
  };
};

using RootViews = model::TypeList<QueryResolver, MutationResolver, SubscriptionResolver>;

// Text arguments for text parameters and input arguments for input records.
template <class Row>
constexpr bool WellFormedRoot(const Row& row) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((std::is_same_v<typename Row::template Parameter<I>, std::string_view> ==
             (row.arguments[I].kind != model::kRecord)) &&
            ...);
  }
  (std::make_index_sequence<Row::kArguments>{});
}
template <class... Views>
consteval bool AllRootsWellFormed(model::TypeList<Views...>) {
  return (model::EveryRow<RootFields<Views>>([](const auto& row) { return WellFormedRoot(row); }) && ...);
}
static_assert(AllRootsWellFormed(RootViews{}));

// ---- Walking the tables (model::ForEachRow and the like walk them too) ---------------------------------

template <class View>
inline constexpr std::size_t kRootFieldCount = model::kRowCount<RootFields<View>>;
template <class View, std::size_t I>
inline constexpr const auto& kRootField = model::kRow<RootFields<View>, I>;
template <class View, class Fn>
constexpr void ForEachRootField(Fn&& fn) {
  model::ForEachRow<RootFields<View>>(fn);
}
template <class View>
consteval std::size_t RootIndexOf(std::string_view name) {
  return model::RowIndex<RootFields<View>>(name);
}

// What an operation gives: records (a list of them, one, or a stream of them), or a Boolean.
template <class Value>
struct ValueTraits {
  static constexpr bool kBoolean = std::is_same_v<Value, bool>;
  static constexpr bool kList = false;
};
template <class T>
struct ValueTraits<std::shared_ptr<const T>> {
  static constexpr bool kBoolean = false;
  static constexpr bool kList = false;
  using Record = T;
};
template <class T>
struct ValueTraits<std::vector<std::shared_ptr<const T>>> {
  static constexpr bool kBoolean = false;
  static constexpr bool kList = true;
  using Record = T;
};
template <class T>
struct ValueTraits<std::shared_ptr<platform::AsyncQueue<std::shared_ptr<const T>>>> {
  static constexpr bool kBoolean = false;
  static constexpr bool kList = false;
  using Record = T;
};

}  // namespace graph
