// The root executors of Query, Mutation and Subscription, and the resolvers of their 45 fields: the
// executors' rows are made from the root tables (graph/root_fields.hpp); here the resolvers are also under
// the names they have in their own right.
#include <exception>

#include "graph/generated_context.hpp"
#include "platform/graphql/introspection/introspection.hpp"

namespace graph {
namespace {

using E = executionContext;
using C = const Context&;
using CF = const CollectedField&;
using Q = QueryResolver;
using M = MutationResolver;
using Sub = SubscriptionResolver;

// Each root lists just its own type name. The executors pass these lists to CollectFields together
// with the selection sets.
constexpr std::string_view queryImplementors[] = {"Query"};
constexpr std::string_view mutationImplementors[] = {"Mutation"};
constexpr std::string_view subscriptionImplementors[] = {"Subscription"};

// The view of the resolver root that carries View's operations, made anew for each call.
template <class View>
std::unique_ptr<View> ViewOf(ResolverRoot& root) {
  // The last branch takes every View that is neither Q nor M, so a further kind of root would need
  // its own test before it.
  if constexpr (std::is_same_v<View, Q>) {
    return root.Query();
  } else if constexpr (std::is_same_v<View, M>) {
    return root.Mutation();
  } else {
    return root.Subscription();
  }
}

// Root field I of View's table: its operation called with its decoded arguments, and the result converted.
// Kept to this file and out of line, as the object fields' resolvers are to theirs.
template <class View, size_t I>
auto Call(E& ec, C ctx) {
  // Static and constexpr, so that the operation pointer and the argument count can be used at
  // compile time.
  static constexpr const auto& row = kRootField<View, I>;
  using Row = std::decay_t<decltype(row)>;
  // The lambda is called at once with the indices 0 to kArguments - 1, which lets the pack J pair
  // each parameter type with its argument name. For two arguments, J = 0 and 1 decode arguments[0]
  // and arguments[1]; for none, the operation receives the context alone.
  return [&]<size_t... J>(std::index_sequence<J...>) {
    // The temporary view lives until the end of this full expression, so it is still there while
    // the operation runs and is destroyed afterwards. The order in which the arguments are decoded
    // is unspecified in C++, so no decoder may depend on another having run first.
    return ((*ViewOf<View>(ec.resolvers())).*row.op)(
        ctx, E::Argument<ArgumentValue<typename Row::template Parameter<J>>>(ctx, row.arguments[J].name)...);
  }
  (std::make_index_sequence<Row::kArguments>{});
}

// Picks the converter from the type of value the operation yields: a boolean, a list of records or
// a single record. The operation itself is not called here but handed over as reader.
template <class View, size_t I>
[[gnu::noinline]] ResponseValue Resolve(E& ec, C ctx, CF field) {
  static constexpr const auto& row = kRootField<View, I>;
  using Traits = ValueTraits<typename std::decay_t<decltype(row)>::Value>;
  // Decoding the arguments and calling the operation both happen inside reader, so they run under
  // the context that ResolveRoot passes to it and not necessarily under ctx.
  auto reader = [&ec](C c) { return Call<View, I>(ec, c); };
  constexpr Builder builder = &E::RootFieldContextOf<View, I>;
  if constexpr (Traits::kBoolean) {
    return ec.ResolveRoot(ctx, field, builder, reader, &E::marshalNBoolean2bool, row.non_null);
  } else if constexpr (Traits::kList) {
    return ec.ResolveRoot(ctx, field, builder, reader, &E::MarshalListOf<typename Traits::Record>,
                          row.non_null);
  } else {
    // As with the object fields, the same flag picks the converter and is passed on as the
    // nullability, which keeps the two in step.
    constexpr auto converter = row.non_null ? &E::MarshalNonNullOf<typename Traits::Record>
                                            : &E::MarshalNullableOf<typename Traits::Record>;
    return ec.ResolveRoot(ctx, field, builder, reader, converter, row.non_null);
  }
}

// The subscription counterpart of Resolve. It returns a source of events instead of one value, and
// the record in each event is converted as non-null, so this works for operations whose value is a
// record, not for booleans or lists.
template <size_t I>
[[gnu::noinline]] std::optional<NextEvent> Stream(E& ec, C ctx, CF field) {
  using Traits = ValueTraits<typename std::decay_t<decltype(kRootField<Sub, I>)>::Value>;
  return ec.Stream(
      ctx, field, &E::RootFieldContextOf<Sub, I>, [&ec](C c) { return Call<Sub, I>(ec, c); },
      &E::MarshalNonNullOf<typename Traits::Record>);
}

// What the Query and Mutation executors need at run time to answer a field by name. The resolver
// is a plain function pointer, so the executing context is passed as its first argument.
struct RootFieldRow {
  std::string_view name;
  bool non_null;  // a null result makes "data" null
  ResponseValue (*resolve)(E& ec, C ctx, CF field);
};

// There is no nullability here: _Subscription hands the resolver's result straight back, and
// Stream has already fixed the conversion as non-null.
struct SubscriptionFieldRow {
  std::string_view name;
  std::optional<NextEvent> (*resolve)(E& ec, C ctx, CF field);
};

// One row for each root field in table order, built at compile time. Find searches by name, so the
// order affects only how soon a name is met.
template <class View, size_t... I>
constexpr std::array<RootFieldRow, sizeof...(I)> RowsOf(std::index_sequence<I...>) {
  return {{{kRootField<View, I>.name, kRootField<View, I>.non_null, &Resolve<View, I>}...}};
}
// These rows have static storage. _Query relies on it, because its tasks keep a reference to a row
// beyond the loop step that found it.
template <class View>
constexpr auto kRows = RowsOf<View>(std::make_index_sequence<kRootFieldCount<View>>{});

template <size_t... I>
constexpr std::array<SubscriptionFieldRow, sizeof...(I)> StreamRowsOf(std::index_sequence<I...>) {
  return {{{kRootField<Sub, I>.name, &Stream<I>}...}};
}
constexpr auto kSubscriptionFields = StreamRowsOf(std::make_index_sequence<kRootFieldCount<Sub>>{});

// Searches in order and returns the first match as a reference into rows, so the array must
// outlive the use of the result. A name that is not found throws instead of returning something
// empty, which is why the executors handle the names starting with two underscores beforehand
// where they support them.
template <class Row, size_t N>
const Row& Find(const std::array<Row, N>& rows, std::string_view name) {
  for (const Row& row : rows) {
    if (row.name == name) return row;
  }
  throw std::logic_error("unknown field " + Quote(name));
}

// The name is resolved to an index while compiling, so the named methods below do not go through
// Find.
template <class View, model::FieldName Name>
ResponseValue RootOf(E& ec, C ctx, CF field) {
  return Resolve<View, RootIndexOf<View>(Name.view())>(ec, ctx, field);
}

template <model::FieldName Name>
std::optional<NextEvent> StreamOf(E& ec, C ctx, CF field) {
  return Stream<RootIndexOf<Sub>(Name.view())>(ec, ctx, field);
}

}  // namespace

// Fills one slot per collected field and then lets FinishRoot run what was queued. Because a value
// goes into slot i whenever it is ready, the response keeps the order of the query even if the
// second field finishes before the first.
ResponseValue executionContext::_Query(const Context& ctx, SelectionSets sets) {
  const auto& fields = gql::CollectFields(*op_, sets, queryImplementors);
  const Context root = gql::WithRootObjectContext(ctx, "Query");
  gql::FieldSet out(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    const CollectedField& field = fields[i];
    // Made anew for each field and local to this loop step. The queued lambda therefore captures
    // it by value; a reference would be dead by the time the task runs.
    const Context field_root = gql::WithRootFieldContext(root, {field.name(), &field});
    const std::string_view name = field.name();
    if (name == "__typename") {
      out.Set(i, ResponseValue::String("Query"));
    } else if (name == "__type" || name == "__schema") {
      // Introspection is answered during the loop, before the queued fields are dispatched.
      // _Mutation has no such branch, since GraphQL offers __schema and __type on the query root
      // only.
      out.Set(i,
              op_->RootField(field_root, [&](const Context& c) { return gql::Introspect(c, *op_, field); }));
    } else {
      // The lookup is done before queueing, so an unknown name is thrown from _Query itself and
      // not from inside a task.
      const RootFieldRow& row = Find(kRows<Q>, name);
      // The field runs under its own root context, whichever context the dispatch hands it.
      out.Concurrently(i, [this, field_root, &field, &out, &row](const Context&) {
        // A response already past its size limit is given up: what is not started yet does not start.
        if (const gql::ResponseBudget* budget = gql::GetResponseBudget(field_root);
            budget != nullptr && budget->exceeded()) {
          // A context without a budget gives a null pointer, and then nothing is skipped.
          return ResponseValue::Null();
        }
        return op_->RootField(field_root, [&](const Context& c) {
          try {
            // field and out are held by reference in the task. Both stay valid because the
            // dispatch happens in FinishRoot, before this function returns.
            ResponseValue value = row.resolve(*this, c, field);
            if (row.non_null && value.IsNull()) out.AddInvalid();
            return value;
          } catch (...) {
            // Turns an exception into an error recorded under this field's context and a null
            // value, so that a failing field does not carry the exception out of its task and its
            // siblings can still deliver.
            gql::AddError(c, op_->Recover(c, std::current_exception()));
            return ResponseValue::Null();
          }
        });
      });
    }
  }
  // The queued fields have not been dispatched before this point, so leaving the function earlier
  // would drop them.
  return FinishRoot(root, out);
}

ResponseValue executionContext::FinishRoot(const Context& ctx, gql::FieldSet& out) {
  // The exchange clears root_text_ while taking it, so the text is used for one root only; a later
  // call finds null and builds a value of its own. When a text was set, the response is written
  // into it directly.
  if (std::string* text = std::exchange(root_text_, nullptr)) return out.DispatchInto(ctx, *text);
  // Dispatch has to come first, as it fills the slots that Finish assembles. Finish consumes out,
  // which must not be used afterwards.
  out.Dispatch(ctx);
  return std::move(out).Finish();
}

// Runs the fields one at a time, each complete before the next begins, as GraphQL requires of
// mutations: in a request that creates a task and then updates it, the update sees the finished
// creation.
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
    const RootFieldRow& row = Find(kRows<M>, field.name());
    // Called directly in the loop and not queued with Concurrently; this is what keeps the fields
    // serial.
    ResponseValue value =
        op_->RootField(field_root, [&](const Context& c) { return row.resolve(*this, c, field); });
    // The test has to precede the next line, which moves the value away.
    if (row.non_null && value.IsNull()) out.AddInvalid();
    out.Set(i, std::move(value));
  }
  // No field was queued, so what remains for FinishRoot is to put the filled slots together.
  return FinishRoot(root, out);
}

std::optional<NextEvent> executionContext::_Subscription(const Context& ctx, SelectionSets sets) {
  const auto& fields = gql::CollectFields(*op_, sets, subscriptionImplementors);
  const Context root = gql::WithRootObjectContext(ctx, "Subscription");
  // The count is taken after collection, so fragments are already expanded and fields with the
  // same response key merged. Zero fields are refused just like two, with an error on the root and
  // no stream.
  if (fields.size() != 1) {
    gql::AddError(root, gql::GraphQLError("must subscribe to exactly one stream"));
    return std::nullopt;
  }
  const CollectedField& field = fields.front();
  // The resolver gets the root object context as it is; unlike the other two executors, this one
  // makes no root field context for it.
  return Find(kSubscriptionFields, field.name()).resolve(*this, root, field);
}

// The named query methods run the resolver alone. _Query wraps the same resolver in RootField, the
// budget test, the null check and the handling of exceptions, and a direct caller does without
// these.
ResponseValue E::_Query_users(C c, CF f) { return RootOf<Q, "users">(*this, c, f); }
ResponseValue E::_Query_user(C c, CF f) { return RootOf<Q, "user">(*this, c, f); }
ResponseValue E::_Query_notes(C c, CF f) { return RootOf<Q, "notes">(*this, c, f); }
ResponseValue E::_Query_note(C c, CF f) { return RootOf<Q, "note">(*this, c, f); }
ResponseValue E::_Query_roles(C c, CF f) { return RootOf<Q, "roles">(*this, c, f); }
ResponseValue E::_Query_role(C c, CF f) { return RootOf<Q, "role">(*this, c, f); }
ResponseValue E::_Query_permissions(C c, CF f) { return RootOf<Q, "permissions">(*this, c, f); }
ResponseValue E::_Query_permission(C c, CF f) { return RootOf<Q, "permission">(*this, c, f); }
ResponseValue E::_Query_services(C c, CF f) { return RootOf<Q, "services">(*this, c, f); }
ResponseValue E::_Query_service(C c, CF f) { return RootOf<Q, "service">(*this, c, f); }
ResponseValue E::_Query_tasks(C c, CF f) { return RootOf<Q, "tasks">(*this, c, f); }
ResponseValue E::_Query_task(C c, CF f) { return RootOf<Q, "task">(*this, c, f); }
ResponseValue E::_Query_taskStatuses(C c, CF f) { return RootOf<Q, "taskStatuses">(*this, c, f); }
ResponseValue E::_Query_taskStatus(C c, CF f) { return RootOf<Q, "taskStatus">(*this, c, f); }
ResponseValue E::_Query_messages(C c, CF f) { return RootOf<Q, "messages">(*this, c, f); }
ResponseValue E::_Query_message(C c, CF f) { return RootOf<Q, "message">(*this, c, f); }

// Likewise, calling a mutation by its named method skips the RootField wrapper and the AddInvalid
// check of _Mutation, and keeping several calls in order is then up to the caller.
ResponseValue E::_Mutation_login(C c, CF f) { return RootOf<M, "login">(*this, c, f); }
ResponseValue E::_Mutation_createUser(C c, CF f) { return RootOf<M, "createUser">(*this, c, f); }
ResponseValue E::_Mutation_updateUser(C c, CF f) { return RootOf<M, "updateUser">(*this, c, f); }
ResponseValue E::_Mutation_deleteUser(C c, CF f) { return RootOf<M, "deleteUser">(*this, c, f); }
ResponseValue E::_Mutation_createNote(C c, CF f) { return RootOf<M, "createNote">(*this, c, f); }
ResponseValue E::_Mutation_updateNote(C c, CF f) { return RootOf<M, "updateNote">(*this, c, f); }
ResponseValue E::_Mutation_deleteNote(C c, CF f) { return RootOf<M, "deleteNote">(*this, c, f); }
ResponseValue E::_Mutation_createRole(C c, CF f) { return RootOf<M, "createRole">(*this, c, f); }
ResponseValue E::_Mutation_updateRole(C c, CF f) { return RootOf<M, "updateRole">(*this, c, f); }
ResponseValue E::_Mutation_deleteRole(C c, CF f) { return RootOf<M, "deleteRole">(*this, c, f); }
ResponseValue E::_Mutation_createPermission(C c, CF f) { return RootOf<M, "createPermission">(*this, c, f); }
ResponseValue E::_Mutation_updatePermission(C c, CF f) { return RootOf<M, "updatePermission">(*this, c, f); }
ResponseValue E::_Mutation_deletePermission(C c, CF f) { return RootOf<M, "deletePermission">(*this, c, f); }
ResponseValue E::_Mutation_createService(C c, CF f) { return RootOf<M, "createService">(*this, c, f); }
ResponseValue E::_Mutation_updateService(C c, CF f) { return RootOf<M, "updateService">(*this, c, f); }
ResponseValue E::_Mutation_deleteService(C c, CF f) { return RootOf<M, "deleteService">(*this, c, f); }
ResponseValue E::_Mutation_createTask(C c, CF f) { return RootOf<M, "createTask">(*this, c, f); }
ResponseValue E::_Mutation_updateTask(C c, CF f) { return RootOf<M, "updateTask">(*this, c, f); }
ResponseValue E::_Mutation_deleteTask(C c, CF f) { return RootOf<M, "deleteTask">(*this, c, f); }
ResponseValue E::_Mutation_createTaskStatus(C c, CF f) { return RootOf<M, "createTaskStatus">(*this, c, f); }
ResponseValue E::_Mutation_updateTaskStatus(C c, CF f) { return RootOf<M, "updateTaskStatus">(*this, c, f); }
ResponseValue E::_Mutation_deleteTaskStatus(C c, CF f) { return RootOf<M, "deleteTaskStatus">(*this, c, f); }
ResponseValue E::_Mutation_createMessage(C c, CF f) { return RootOf<M, "createMessage">(*this, c, f); }
ResponseValue E::_Mutation_updateMessage(C c, CF f) { return RootOf<M, "updateMessage">(*this, c, f); }
ResponseValue E::_Mutation_deleteMessage(C c, CF f) { return RootOf<M, "deleteMessage">(*this, c, f); }

// These reach the same Stream instantiations as the rows of kSubscriptionFields. The check for
// exactly one field is made in _Subscription and is not repeated here.
std::optional<NextEvent> E::_Subscription_taskCreated(C c, CF f) {
  return StreamOf<"taskCreated">(*this, c, f);
}
std::optional<NextEvent> E::_Subscription_taskUpdated(C c, CF f) {
  return StreamOf<"taskUpdated">(*this, c, f);
}
std::optional<NextEvent> E::_Subscription_taskDeleted(C c, CF f) {
  return StreamOf<"taskDeleted">(*this, c, f);
}
std::optional<NextEvent> E::_Subscription_messageAdded(C c, CF f) {
  return StreamOf<"messageAdded">(*this, c, f);
}

}  // namespace graph
