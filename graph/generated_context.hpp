/*
 * Carries a GraphQL operation from its root fields down to JSON text, with templates that read
 * compile-time field tables. A root field first gets a field context, in which its raw arguments
 * are decoded, then a reader fetches a value and a converter writes it. Records go through
 * ObjectBinding, whose rows lead to the resolvers of their own fields, so the path repeats for
 * nested objects and lists. Input runs the other way: raw maps become typed records, and the first
 * error stops the decoding. The executionContext is shared by all this work, so its cached row
 * plans sit behind a mutex.
 */
#pragma once
// Inside the binding: the executable schema, the per-operation executionContext whose operations are the
// root executors, root and object field resolvers, field-context builders, argument and input decoders and
// value converters, and the small helpers they are written with. The per-field operations are made from the
// field tables (graph/model/fields.hpp, graph/root_fields.hpp); the names they have in their own right are
// one-line members over them.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/generated.hpp"
#include "graph/model/fields.hpp"
#include "graph/model/inputs.hpp"
#include "graph/model/models.hpp"
#include "graph/resolver.hpp"
#include "graph/root_fields.hpp"
#include "platform/core/context.hpp"
#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/execution/errors.hpp"
#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/execution/field_context.hpp"
#include "platform/graphql/execution/resolve.hpp"
#include "platform/graphql/execution/response_value.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace graph {

namespace gql = platform::graphql;
using gql::CollectedField;
using gql::FieldContextResult;
using gql::NextEvent;
using gql::ResponseValue;
using gql::SelectionSets;
using model::kNonNull;
using model::kNullable;
using platform::Context;

// Declared early because the row, decoder and argument types below hold pointers to its members,
// while the class itself needs those types in its own declaration.
class executionContext;

// The schema object handed to the runtime. It outlives the operations run on it: an
// executionContext keeps a plain reference to it and reaches the resolvers through that reference.
class executableSchema final : public gql::ExecutableSchema {
 public:
  explicit executableSchema(Config config);

  [[nodiscard]] std::shared_ptr<const gql::Schema> GetSchema() const override;
  // Here an executionContext without an operation may be used, just to decode raw_args, so nothing
  // on this path may call a helper that dereferences op_. The optional result keeps "no answer"
  // apart from a complexity of zero.
  [[nodiscard]] std::optional<int64_t> Complexity(const Context& ctx, std::string_view type_name,
                                                  std::string_view field_name, int64_t child_complexity,
                                                  const gql::ValueObject& raw_args) const override;
  [[nodiscard]] gql::ResponseHandler Exec(const Context& ctx) override;

  // Dereferences without a check, so resolvers_ must have been set by the constructor. The method
  // is const yet gives a mutable root, because constness of the schema does not reach through the
  // shared pointer.
  [[nodiscard]] ResolverRoot& resolvers() const { return *resolvers_; }

 private:
  std::shared_ptr<const gql::Schema> schema_data_;
  // Shared ownership keeps the resolvers alive for as long as this schema, whatever the caller
  // does with its own pointer.
  std::shared_ptr<ResolverRoot> resolvers_;
  DirectiveRoot directives_;
  ComplexityRoot complexity_root_;
};

// What a value decoder gives: the value (partly filled when decoding stopped) and the error, already on
// its path, that stopped it.
template <class T>
struct Decoded {
  // Value-initialised, so a decoder that stops before storing anything still returns a defined
  // default.
  T value{};
  // Test this before using value: when it is set, value may hold some decoded fields and defaults
  // for the rest.
  std::optional<gql::GraphQLError> error;
};

// A list of records as an operation gives it (shared records) or as a record holds it (by value).
template <class T>
class RecordList {
 public:
  // Both constructors are implicit so that a converter taking a RecordList can be handed either
  // kind of vector directly. They store the vector's address and copy nothing, so the vector must
  // outlive the list and must not be resized meanwhile.
  RecordList(const std::vector<T>& values) : values_(&values) {}                         // NOLINT
  RecordList(const std::vector<std::shared_ptr<const T>>& shared) : shared_(&shared) {}  // NOLINT
  // Each constructor sets one of the two pointers, so when values_ is null, shared_ is not, and an
  // empty vector still has a valid pointer and gives 0.
  [[nodiscard]] size_t size() const { return values_ != nullptr ? values_->size() : shared_->size(); }
  // Gives a pointer so that both forms look alike to the converters. An element held by value has
  // an address and is not null here, while a shared one may be null, which MarshalNonNull turns
  // into a field error. The index is not checked: i must be below size().
  [[nodiscard]] const T* operator[](size_t i) const {
    return values_ != nullptr ? &(*values_)[i] : (*shared_)[i].get();
  }

 private:
  const std::vector<T>* values_ = nullptr;
  const std::vector<std::shared_ptr<const T>>* shared_ = nullptr;
};

// What the field readers hand to the converters, unwrapped: readers give references to the record's
// members (kept small, so the field context holds them without allocating) and operations give shared
// records.
template <class T>
const T& Unwrap(const std::reference_wrapper<const T>& member) {
  // Gives the record's own member, not a copy, so the result is valid as long as the record is.
  return member.get();
}
// Chosen over the general overload below because it is more specialised. A null shared record
// becomes a null pointer, which the converters answer either with an error or with a plain null.
// The caller's shared pointer must stay alive while the raw pointer is used.
template <class T>
const T* Unwrap(const std::shared_ptr<const T>& record) {
  return record.get();
}
// The fallback for values that need no unwrapping, such as a bool or a vector of records. It
// returns its own argument, so a temporary passed in is gone at the end of the caller's full
// expression.
template <class T>
const T& Unwrap(const T& value) {
  return value;
}

// Go's %q of a name: double quotes, with backslash escapes for quotes, backslashes and unprintable bytes.
[[nodiscard]] std::string Quote(std::string_view text);

using Builder = FieldContextResult (executionContext::*)(const Context&, const CollectedField&);

// One field of an object type. The same row serves two lookups: RowOf finds its index by name when
// a selection is resolved, and LookupOf finds its context builder by name when a child field
// context is asked for.
template <class Record>
struct ObjectFieldRow {
  // A view, so the text must outlive the row. It is compared exactly, including case, with the
  // field name in the query.
  std::string_view name;
  bool non_null;
  // A member pointer rather than a bound callable, so the table is independent of any operation;
  // LookupOf supplies the executionContext when it calls it.
  Builder context;
  // A plain function pointer that is handed the executionContext, which keeps the row free of
  // state for the same reason. The record comes by reference, so a null record has to be dealt
  // with before a row is reached.
  ResponseValue (*resolve)(executionContext& ec, const Context&, const CollectedField&, const Record&);
};

// An object type: its name, the names fragments may match, and its fields in schema order.
template <class Record>
struct ObjectType {
  std::string_view name;
  gql::Implementors implementors;
  // Cached plans store positions in this span, so its order and length must not change while an
  // operation that has planned against it is still running.
  std::span<const ObjectFieldRow<Record>> fields;
};

// The binding of an object type, made from its field table once for each API record, in
// generated_objects.cpp: its rows, and its marshaller, which writes the selected fields of one object
// ("__typename" answered, each other field through its row) and gives the null value when a non-null field
// came out null.
template <class Record>
struct ObjectBinding {
  // Returns a reference whose address is kept: LookupOf captures it and Plan passes it to the row
  // finder. The object therefore has to live longer than the field contexts and plans made from
  // it.
  static const ObjectType<Record>& Type();
  static ResponseValue Marshal(executionContext& ec, const Context& ctx, SelectionSets sets,
                               const Record& obj);
};

// The child lookups of scalar fields; they hold no state.
[[nodiscard]] gql::ChildLookup RefuseChildren(std::string_view scalar);
// Built once and shared by scalar fields, so ObjectFieldContextOf need not build a new lookup for
// each scalar it meets.
extern const gql::ChildLookup kIDRefusal;
extern const gql::ChildLookup kStringRefusal;

using ArgsDecoder = gql::Outcome<gql::ArgumentMap> (executionContext::*)(const Context&,
                                                                         const gql::ValueObject&);

// Ties an argument's name to the decoder for its type. T is also the type under which DecodeArgs
// stores the result, and so the type that Argument must later be asked for.
template <class T>
struct ArgSpec {
  std::string_view name;
  Decoded<T> (executionContext::*decode)(const Context&, const gql::Value&);
};

// The sixteen input decoders by the record type they yield, bound to one operation; carried in the
// context of queries and mutations under "unmarshal_input_context".
class InputUnmarshalMap {
 public:
  using Decoder = std::function<Decoded<std::any>(const Context&, const gql::ValueObject&)>;
  // The entries are bound to ec, so they must not be called once that executionContext is gone,
  // even though the map itself is held by a shared pointer.
  explicit InputUnmarshalMap(executionContext& ec);
  // The decoder of the record type, or null.
  [[nodiscard]] const Decoder* Find(const std::type_info& record) const;
  [[nodiscard]] size_t size() const { return entries_.size(); }

 private:
  // A type_info cannot be copied, so its address is stored; such objects last until the program
  // ends. With this few entries a flat vector is enough for a search.
  std::vector<std::pair<const std::type_info*, Decoder>> entries_;
};
// Gives a new context carrying the map and takes shared ownership, so the map lives as long as a
// context that holds it. GetInputUnmarshalMap hands back a borrowed pointer, which must not be
// kept beyond that.
[[nodiscard]] Context WithInputUnmarshalMap(const Context& ctx, std::shared_ptr<const InputUnmarshalMap> map);
[[nodiscard]] const InputUnmarshalMap* GetInputUnmarshalMap(const Context& ctx);

// The state and functions of one operation. List elements may be converted on several threads
// through the same object, so a new mutable member needs a lock or, like root_text_, a moment of
// writing when no field is running. The mutex also makes the class impossible to copy, and the
// callables made by Conv and Bind capture this, so it has to stay in place until the work is over.
class executionContext {
 public:
  using F = CollectedField;
  using FC = FieldContextResult;
  using S = SelectionSets;
  using V = gql::Value;
  using Args = gql::Outcome<gql::ArgumentMap>;
  using RawArgs = gql::ValueObject;

  // op may be null for the transient context of Complexity.
  executionContext(const gql::OperationContext* op, const executableSchema& schema);

  [[nodiscard]] ResolverRoot& resolvers() const { return schema_.resolvers(); }

  // ---- Root executors ----------------------------------------------------------------------------------
  ResponseValue _Query(const Context& ctx, SelectionSets sets);
  ResponseValue _Mutation(const Context& ctx, SelectionSets sets);
  // Gives a source of events in place of a single value. It is optional, so the caller must check
  // for an absent one before asking for the first event.
  std::optional<NextEvent> _Subscription(const Context& ctx, SelectionSets sets);

  // ---- From the tables ---------------------------------------------------------------------------------
  // The resolvers of the fields are made where their rows are (generated_objects.cpp, generated_root.cpp).
  // Field I of Record's table: its field context.
  template <class Record, size_t I>
  FC ObjectFieldContextOf(const Context& ctx, const F& field);
  // Root field I of View's table: its field context and the decoder of its arguments.
  template <class View, size_t I>
  FC RootFieldContextOf(const Context& ctx, const F& field);
  template <class View, size_t I>
  Args RootArgsOf(const Context& ctx, const RawArgs& raw);
  // The converters of a related record by the field's nullability, and of a list of records.
  template <class Record>
  ResponseValue MarshalNonNullOf(const Context& ctx, S sets, const Record* v);
  // Unlike the non-null form above, a null record here is an ordinary answer and records no error.
  template <class Record>
  ResponseValue MarshalNullableOf(const Context& ctx, S sets, const Record* v);
  template <class Record>
  ResponseValue MarshalListOf(const Context& ctx, S sets, RecordList<Record> v);
  // An input record from its raw map, and from the raw value of an argument, with the path on a failure.
  template <class Input>
  Decoded<Input> UnmarshalInputOf(const Context& ctx, const RawArgs& raw);
  template <class Input>
  Decoded<Input> UnmarshalArgumentOf(const Context& ctx, const V& v);

  // ---- Root field resolvers ----------------------------------------------------------------------------
  ResponseValue _Query_users(const Context& ctx, const F& field);
  ResponseValue _Query_user(const Context& ctx, const F& field);
  ResponseValue _Query_notes(const Context& ctx, const F& field);
  ResponseValue _Query_note(const Context& ctx, const F& field);
  ResponseValue _Query_roles(const Context& ctx, const F& field);
  ResponseValue _Query_role(const Context& ctx, const F& field);
  ResponseValue _Query_permissions(const Context& ctx, const F& field);
  ResponseValue _Query_permission(const Context& ctx, const F& field);
  ResponseValue _Query_services(const Context& ctx, const F& field);
  ResponseValue _Query_service(const Context& ctx, const F& field);
  ResponseValue _Query_tasks(const Context& ctx, const F& field);
  ResponseValue _Query_task(const Context& ctx, const F& field);
  ResponseValue _Query_taskStatuses(const Context& ctx, const F& field);
  ResponseValue _Query_taskStatus(const Context& ctx, const F& field);
  ResponseValue _Query_messages(const Context& ctx, const F& field);
  ResponseValue _Query_message(const Context& ctx, const F& field);

  ResponseValue _Mutation_login(const Context& ctx, const F& field);
  ResponseValue _Mutation_createUser(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateUser(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteUser(const Context& ctx, const F& field);
  ResponseValue _Mutation_createNote(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateNote(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteNote(const Context& ctx, const F& field);
  ResponseValue _Mutation_createRole(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateRole(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteRole(const Context& ctx, const F& field);
  ResponseValue _Mutation_createPermission(const Context& ctx, const F& field);
  ResponseValue _Mutation_updatePermission(const Context& ctx, const F& field);
  ResponseValue _Mutation_deletePermission(const Context& ctx, const F& field);
  ResponseValue _Mutation_createService(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateService(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteService(const Context& ctx, const F& field);
  ResponseValue _Mutation_createTask(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateTask(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteTask(const Context& ctx, const F& field);
  ResponseValue _Mutation_createTaskStatus(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateTaskStatus(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteTaskStatus(const Context& ctx, const F& field);
  ResponseValue _Mutation_createMessage(const Context& ctx, const F& field);
  ResponseValue _Mutation_updateMessage(const Context& ctx, const F& field);
  ResponseValue _Mutation_deleteMessage(const Context& ctx, const F& field);

  // Subscription fields share the builder and converter scheme of the other root fields, but hand
  // back a source whose events are converted one at a time, through Stream.
  std::optional<NextEvent> _Subscription_taskCreated(const Context& ctx, const F& field);
  std::optional<NextEvent> _Subscription_taskUpdated(const Context& ctx, const F& field);
  std::optional<NextEvent> _Subscription_taskDeleted(const Context& ctx, const F& field);
  std::optional<NextEvent> _Subscription_messageAdded(const Context& ctx, const F& field);

  // ---- Root field contexts -----------------------------------------------------------------------------
  FC fieldContext_Query_users(const Context& ctx, const F& field);
  FC fieldContext_Query_user(const Context& ctx, const F& field);
  FC fieldContext_Query_notes(const Context& ctx, const F& field);
  FC fieldContext_Query_note(const Context& ctx, const F& field);
  FC fieldContext_Query_roles(const Context& ctx, const F& field);
  FC fieldContext_Query_role(const Context& ctx, const F& field);
  FC fieldContext_Query_permissions(const Context& ctx, const F& field);
  FC fieldContext_Query_permission(const Context& ctx, const F& field);
  FC fieldContext_Query_services(const Context& ctx, const F& field);
  FC fieldContext_Query_service(const Context& ctx, const F& field);
  FC fieldContext_Query_tasks(const Context& ctx, const F& field);
  FC fieldContext_Query_task(const Context& ctx, const F& field);
  FC fieldContext_Query_taskStatuses(const Context& ctx, const F& field);
  FC fieldContext_Query_taskStatus(const Context& ctx, const F& field);
  FC fieldContext_Query_messages(const Context& ctx, const F& field);
  FC fieldContext_Query_message(const Context& ctx, const F& field);

  FC fieldContext_Mutation_login(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createUser(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateUser(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteUser(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createNote(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateNote(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteNote(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createRole(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateRole(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteRole(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createPermission(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updatePermission(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deletePermission(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createService(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateService(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteService(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createTask(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateTask(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteTask(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createTaskStatus(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateTaskStatus(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteTaskStatus(const Context& ctx, const F& field);
  FC fieldContext_Mutation_createMessage(const Context& ctx, const F& field);
  FC fieldContext_Mutation_updateMessage(const Context& ctx, const F& field);
  FC fieldContext_Mutation_deleteMessage(const Context& ctx, const F& field);

  FC fieldContext_Subscription_taskCreated(const Context& ctx, const F& field);
  FC fieldContext_Subscription_taskUpdated(const Context& ctx, const F& field);
  FC fieldContext_Subscription_taskDeleted(const Context& ctx, const F& field);
  FC fieldContext_Subscription_messageAdded(const Context& ctx, const F& field);

  // ---- Argument decoders -------------------------------------------------------------------------------
  Args field_Query_user_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_note_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_role_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_permission_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_service_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_task_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_taskStatus_args(const Context& ctx, const RawArgs& raw);
  Args field_Query_message_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_login_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createUser_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateUser_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteUser_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createNote_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateNote_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteNote_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createRole_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateRole_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteRole_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createPermission_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updatePermission_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deletePermission_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createService_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateService_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteService_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createTask_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateTask_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteTask_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createTaskStatus_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateTaskStatus_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteTaskStatus_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_createMessage_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_updateMessage_args(const Context& ctx, const RawArgs& raw);
  Args field_Mutation_deleteMessage_args(const Context& ctx, const RawArgs& raw);

  // ---- Object marshallers ------------------------------------------------------------------------------
  ResponseValue _User(const Context& ctx, S sets, const model::User& obj);
  ResponseValue _Note(const Context& ctx, S sets, const model::Note& obj);
  ResponseValue _Role(const Context& ctx, S sets, const model::Role& obj);
  ResponseValue _Permission(const Context& ctx, S sets, const model::Permission& obj);
  ResponseValue _AuthPayload(const Context& ctx, S sets, const model::AuthPayload& obj);
  ResponseValue _Service(const Context& ctx, S sets, const model::Service& obj);
  ResponseValue _Task(const Context& ctx, S sets, const model::Task& obj);
  ResponseValue _TaskStatus(const Context& ctx, S sets, const model::TaskStatus& obj);
  ResponseValue _Message(const Context& ctx, S sets, const model::Message& obj);

  // ---- Object field resolvers --------------------------------------------------------------------------
  ResponseValue _User_id(const Context& ctx, const F& field, const model::User& obj);
  ResponseValue _User_email(const Context& ctx, const F& field, const model::User& obj);
  ResponseValue _User_roles(const Context& ctx, const F& field, const model::User& obj);
  ResponseValue _User_createdAt(const Context& ctx, const F& field, const model::User& obj);
  ResponseValue _User_updatedAt(const Context& ctx, const F& field, const model::User& obj);
  ResponseValue _Note_id(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_title(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_content(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_userId(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_user(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_serviceId(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_service(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_createdAt(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Note_updatedAt(const Context& ctx, const F& field, const model::Note& obj);
  ResponseValue _Role_id(const Context& ctx, const F& field, const model::Role& obj);
  ResponseValue _Role_name(const Context& ctx, const F& field, const model::Role& obj);
  ResponseValue _Role_description(const Context& ctx, const F& field, const model::Role& obj);
  ResponseValue _Role_permissions(const Context& ctx, const F& field, const model::Role& obj);
  ResponseValue _Permission_id(const Context& ctx, const F& field, const model::Permission& obj);
  ResponseValue _Permission_code(const Context& ctx, const F& field, const model::Permission& obj);
  ResponseValue _Permission_description(const Context& ctx, const F& field, const model::Permission& obj);
  ResponseValue _AuthPayload_token(const Context& ctx, const F& field, const model::AuthPayload& obj);
  ResponseValue _AuthPayload_user(const Context& ctx, const F& field, const model::AuthPayload& obj);
  ResponseValue _Service_id(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_name(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_description(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_createdById(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_createdBy(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_participants(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_tasks(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_createdAt(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Service_updatedAt(const Context& ctx, const F& field, const model::Service& obj);
  ResponseValue _Task_id(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_title(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_content(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_createdById(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_createdBy(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_updatedById(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_updatedBy(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_assigneeId(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_assignee(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_statusId(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_status(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_dueDate(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_priority(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_createdAt(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _Task_updatedAt(const Context& ctx, const F& field, const model::Task& obj);
  ResponseValue _TaskStatus_id(const Context& ctx, const F& field, const model::TaskStatus& obj);
  ResponseValue _TaskStatus_code(const Context& ctx, const F& field, const model::TaskStatus& obj);
  ResponseValue _TaskStatus_label(const Context& ctx, const F& field, const model::TaskStatus& obj);
  ResponseValue _TaskStatus_tasks(const Context& ctx, const F& field, const model::TaskStatus& obj);
  ResponseValue _TaskStatus_createdAt(const Context& ctx, const F& field, const model::TaskStatus& obj);
  ResponseValue _TaskStatus_updatedAt(const Context& ctx, const F& field, const model::TaskStatus& obj);
  ResponseValue _Message_id(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_senderId(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_sender(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_content(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_sentAt(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_receivers(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_receiverObjects(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_createdAt(const Context& ctx, const F& field, const model::Message& obj);
  ResponseValue _Message_updatedAt(const Context& ctx, const F& field, const model::Message& obj);

  // ---- Object field contexts ---------------------------------------------------------------------------
  FC fieldContext_User_id(const Context& ctx, const F& field);
  FC fieldContext_User_email(const Context& ctx, const F& field);
  FC fieldContext_User_roles(const Context& ctx, const F& field);
  FC fieldContext_User_createdAt(const Context& ctx, const F& field);
  FC fieldContext_User_updatedAt(const Context& ctx, const F& field);
  FC fieldContext_Note_id(const Context& ctx, const F& field);
  FC fieldContext_Note_title(const Context& ctx, const F& field);
  FC fieldContext_Note_content(const Context& ctx, const F& field);
  FC fieldContext_Note_userId(const Context& ctx, const F& field);
  FC fieldContext_Note_user(const Context& ctx, const F& field);
  FC fieldContext_Note_serviceId(const Context& ctx, const F& field);
  FC fieldContext_Note_service(const Context& ctx, const F& field);
  FC fieldContext_Note_createdAt(const Context& ctx, const F& field);
  FC fieldContext_Note_updatedAt(const Context& ctx, const F& field);
  FC fieldContext_Role_id(const Context& ctx, const F& field);
  FC fieldContext_Role_name(const Context& ctx, const F& field);
  FC fieldContext_Role_description(const Context& ctx, const F& field);
  FC fieldContext_Role_permissions(const Context& ctx, const F& field);
  FC fieldContext_Permission_id(const Context& ctx, const F& field);
  FC fieldContext_Permission_code(const Context& ctx, const F& field);
  FC fieldContext_Permission_description(const Context& ctx, const F& field);
  FC fieldContext_AuthPayload_token(const Context& ctx, const F& field);
  FC fieldContext_AuthPayload_user(const Context& ctx, const F& field);
  FC fieldContext_Service_id(const Context& ctx, const F& field);
  FC fieldContext_Service_name(const Context& ctx, const F& field);
  FC fieldContext_Service_description(const Context& ctx, const F& field);
  FC fieldContext_Service_createdById(const Context& ctx, const F& field);
  FC fieldContext_Service_createdBy(const Context& ctx, const F& field);
  FC fieldContext_Service_participants(const Context& ctx, const F& field);
  FC fieldContext_Service_tasks(const Context& ctx, const F& field);
  FC fieldContext_Service_createdAt(const Context& ctx, const F& field);
  FC fieldContext_Service_updatedAt(const Context& ctx, const F& field);
  FC fieldContext_Task_id(const Context& ctx, const F& field);
  FC fieldContext_Task_title(const Context& ctx, const F& field);
  FC fieldContext_Task_content(const Context& ctx, const F& field);
  FC fieldContext_Task_createdById(const Context& ctx, const F& field);
  FC fieldContext_Task_createdBy(const Context& ctx, const F& field);
  FC fieldContext_Task_updatedById(const Context& ctx, const F& field);
  FC fieldContext_Task_updatedBy(const Context& ctx, const F& field);
  FC fieldContext_Task_assigneeId(const Context& ctx, const F& field);
  FC fieldContext_Task_assignee(const Context& ctx, const F& field);
  FC fieldContext_Task_statusId(const Context& ctx, const F& field);
  FC fieldContext_Task_status(const Context& ctx, const F& field);
  FC fieldContext_Task_dueDate(const Context& ctx, const F& field);
  FC fieldContext_Task_priority(const Context& ctx, const F& field);
  FC fieldContext_Task_createdAt(const Context& ctx, const F& field);
  FC fieldContext_Task_updatedAt(const Context& ctx, const F& field);
  FC fieldContext_TaskStatus_id(const Context& ctx, const F& field);
  FC fieldContext_TaskStatus_code(const Context& ctx, const F& field);
  FC fieldContext_TaskStatus_label(const Context& ctx, const F& field);
  FC fieldContext_TaskStatus_tasks(const Context& ctx, const F& field);
  FC fieldContext_TaskStatus_createdAt(const Context& ctx, const F& field);
  FC fieldContext_TaskStatus_updatedAt(const Context& ctx, const F& field);
  FC fieldContext_Message_id(const Context& ctx, const F& field);
  FC fieldContext_Message_senderId(const Context& ctx, const F& field);
  FC fieldContext_Message_sender(const Context& ctx, const F& field);
  FC fieldContext_Message_content(const Context& ctx, const F& field);
  FC fieldContext_Message_sentAt(const Context& ctx, const F& field);
  FC fieldContext_Message_receivers(const Context& ctx, const F& field);
  FC fieldContext_Message_receiverObjects(const Context& ctx, const F& field);
  FC fieldContext_Message_createdAt(const Context& ctx, const F& field);
  FC fieldContext_Message_updatedAt(const Context& ctx, const F& field);

  // ---- Output converters -------------------------------------------------------------------------------
  ResponseValue marshalNAuthPayload(const Context& ctx, S sets, const model::AuthPayload* v);
  // The converters with N in front take a pointer although the schema forbids null, so that a
  // missing record can be reported as a field error instead of being dereferenced.
  ResponseValue marshalNUser(const Context& ctx, S sets, const model::User* v);
  ResponseValue marshalNNote(const Context& ctx, S sets, const model::Note* v);
  ResponseValue marshalNRole(const Context& ctx, S sets, const model::Role* v);
  ResponseValue marshalNPermission(const Context& ctx, S sets, const model::Permission* v);
  ResponseValue marshalNService(const Context& ctx, S sets, const model::Service* v);
  ResponseValue marshalNTask(const Context& ctx, S sets, const model::Task* v);
  ResponseValue marshalNTaskStatus(const Context& ctx, S sets, const model::TaskStatus* v);
  ResponseValue marshalNMessage(const Context& ctx, S sets, const model::Message* v);
  // The converters with O in front are for nullable fields: they have the same parameters as the N
  // ones, but a null pointer gives a null value without an error.
  ResponseValue marshalOUser(const Context& ctx, S sets, const model::User* v);
  ResponseValue marshalONote(const Context& ctx, S sets, const model::Note* v);
  ResponseValue marshalORole(const Context& ctx, S sets, const model::Role* v);
  ResponseValue marshalOPermission(const Context& ctx, S sets, const model::Permission* v);
  ResponseValue marshalOService(const Context& ctx, S sets, const model::Service* v);
  ResponseValue marshalOTask(const Context& ctx, S sets, const model::Task* v);
  ResponseValue marshalOTaskStatus(const Context& ctx, S sets, const model::TaskStatus* v);
  ResponseValue marshalOMessage(const Context& ctx, S sets, const model::Message* v);
  // RecordList is passed by value because it is just two pointers. The vector behind it must stay
  // alive until the call returns.
  ResponseValue marshalNUserList(const Context& ctx, S sets, RecordList<model::User> v);
  ResponseValue marshalNNoteList(const Context& ctx, S sets, RecordList<model::Note> v);
  ResponseValue marshalNRoleList(const Context& ctx, S sets, RecordList<model::Role> v);
  ResponseValue marshalNPermissionList(const Context& ctx, S sets, RecordList<model::Permission> v);
  ResponseValue marshalNServiceList(const Context& ctx, S sets, RecordList<model::Service> v);
  ResponseValue marshalNTaskList(const Context& ctx, S sets, RecordList<model::Task> v);
  ResponseValue marshalNTaskStatusList(const Context& ctx, S sets, RecordList<model::TaskStatus> v);
  ResponseValue marshalNMessageList(const Context& ctx, S sets, RecordList<model::Message> v);
  ResponseValue marshalNID2string(const Context& ctx, S sets, const std::string& v);
  ResponseValue marshalNString2string(const Context& ctx, S sets, const std::string& v);
  // A text made for the field rather than a record member (a time's): copied, since nothing keeps it.
  ResponseValue marshalNString2ownedString(const Context& ctx, S sets, const std::string& v);
  ResponseValue marshalNBoolean2bool(const Context& ctx, S sets, bool v);
  // Takes the optional itself, so that a member with no value can become null while an empty text
  // stays a text.
  ResponseValue marshalOID(const Context& ctx, S sets, const std::optional<std::string>& v);
  ResponseValue marshalOString(const Context& ctx, S sets, const std::optional<std::string>& v);
  ResponseValue marshalNIDList(const Context& ctx, S sets, const std::vector<std::string>& v);

  // ---- Input decoders ----------------------------------------------------------------------------------
  Decoded<std::string> unmarshalNID2string(const Context& ctx, const V& v);
  Decoded<std::string> unmarshalNString2string(const Context& ctx, const V& v);
  Decoded<std::optional<std::string>> unmarshalOID(const Context& ctx, const V& v);
  Decoded<std::optional<std::string>> unmarshalOString(const Context& ctx, const V& v);
  Decoded<std::vector<std::string>> unmarshalNIDList(const Context& ctx, const V& v);
  // The result is a plain vector, so after decoding, a null list can no longer be told from an
  // empty one. A caller that needs the difference has to look at the raw value.
  Decoded<std::vector<std::string>> unmarshalOIDList(const Context& ctx, const V& v);

  // These work on the map of fields inside an input object. The unmarshalN functions of the same
  // records, further down, begin one step earlier, with an argument's raw value.
  Decoded<model::NewMessage> unmarshalInputNewMessage(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewNote> unmarshalInputNewNote(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewPermission> unmarshalInputNewPermission(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewRole> unmarshalInputNewRole(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewService> unmarshalInputNewService(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewTask> unmarshalInputNewTask(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewTaskStatus> unmarshalInputNewTaskStatus(const Context& ctx, const RawArgs& raw);
  Decoded<model::NewUser> unmarshalInputNewUser(const Context& ctx, const RawArgs& raw);
  Decoded<model::UpdateMessageInput> unmarshalInputUpdateMessageInput(const Context& ctx, const RawArgs& raw);
  Decoded<model::UpdateNoteInput> unmarshalInputUpdateNoteInput(const Context& ctx, const RawArgs& raw);
  Decoded<model::UpdatePermissionInput> unmarshalInputUpdatePermissionInput(const Context& ctx,
                                                                            const RawArgs& raw);
  Decoded<model::UpdateRoleInput> unmarshalInputUpdateRoleInput(const Context& ctx, const RawArgs& raw);
  Decoded<model::UpdateServiceInput> unmarshalInputUpdateServiceInput(const Context& ctx, const RawArgs& raw);
  Decoded<model::UpdateTaskInput> unmarshalInputUpdateTaskInput(const Context& ctx, const RawArgs& raw);
  Decoded<model::UpdateTaskStatusInput> unmarshalInputUpdateTaskStatusInput(const Context& ctx,
                                                                            const RawArgs& raw);
  Decoded<model::UpdateUserInput> unmarshalInputUpdateUserInput(const Context& ctx, const RawArgs& raw);

  // These have the signature that ArgSpec asks for, taking a raw value and not a map, so they can
  // serve as the decoder of an argument.
  Decoded<model::NewUser> unmarshalNNewUser(const Context& ctx, const V& v);
  Decoded<model::UpdateUserInput> unmarshalNUpdateUserInput(const Context& ctx, const V& v);
  Decoded<model::NewNote> unmarshalNNewNote(const Context& ctx, const V& v);
  Decoded<model::UpdateNoteInput> unmarshalNUpdateNoteInput(const Context& ctx, const V& v);
  Decoded<model::NewRole> unmarshalNNewRole(const Context& ctx, const V& v);
  Decoded<model::UpdateRoleInput> unmarshalNUpdateRoleInput(const Context& ctx, const V& v);
  Decoded<model::NewPermission> unmarshalNNewPermission(const Context& ctx, const V& v);
  Decoded<model::UpdatePermissionInput> unmarshalNUpdatePermissionInput(const Context& ctx, const V& v);
  Decoded<model::NewService> unmarshalNNewService(const Context& ctx, const V& v);
  Decoded<model::UpdateServiceInput> unmarshalNUpdateServiceInput(const Context& ctx, const V& v);
  Decoded<model::NewTask> unmarshalNNewTask(const Context& ctx, const V& v);
  Decoded<model::UpdateTaskInput> unmarshalNUpdateTaskInput(const Context& ctx, const V& v);
  Decoded<model::NewTaskStatus> unmarshalNNewTaskStatus(const Context& ctx, const V& v);
  Decoded<model::UpdateTaskStatusInput> unmarshalNUpdateTaskStatusInput(const Context& ctx, const V& v);
  Decoded<model::NewMessage> unmarshalNNewMessage(const Context& ctx, const V& v);
  Decoded<model::UpdateMessageInput> unmarshalNUpdateMessageInput(const Context& ctx, const V& v);

  // ---- How the functions above are written -------------------------------------------------------------

  // A member converter as the callable the runtime takes; the value is unwrapped first (see Unwrap).
  template <class Converter>
  auto Conv(Converter converter) {
    // Captures the member pointer and this, so the callable must not outlive the executionContext.
    // The value parameter is generic so that one wrapper fits whatever the reader gives; Unwrap
    // then picks the form the converter expects, for example a model::User pointer from a shared
    // record.
    return [this, converter](const Context& ctx, SelectionSets sets, const auto& value) {
      return (this->*converter)(ctx, sets, Unwrap(value));
    };
  }
  auto Bind(Builder builder) {
    // The runtime calls builders as plain callables, so the member pointer is paired with this
    // here. The lifetime rule of Conv holds for this one too.
    return [this, builder](const Context& ctx, const CollectedField& field) {
      return (this->*builder)(ctx, field);
    };
  }

  // The fields of sets for an object type, and for each the index of its row in the type's table
  // (kTypenameRow, kUnknownRow): collected once per operation by the runtime, matched to rows once per
  // thread; each thread keeps its last lookups, so the elements of a list do not all go to the shared
  // cache.
  static constexpr int32_t kTypenameRow = -1;
  // Both markers are negative so that they cannot clash with a row index, which starts at 0.
  static constexpr int32_t kUnknownRow = -2;
  // The two parts run in parallel: rows[i] belongs to fields[i], and rows has no length of its own
  // beyond fields.size(). With a table of id and email, a selection of __typename, email and an
  // unlisted name gives -1, 1 and -2. Both are borrowed, so a plan must not be kept after the
  // operation ends.
  struct ObjectPlan {
    std::span<const CollectedField> fields;
    const int32_t* rows;
  };
  using RowFinder = int32_t (*)(const void* type, std::string_view name);
  // Takes the type as an untyped pointer, so one function body serves every record type. find must
  // be RowOf for the very record that type describes, since RowOf casts the pointer back without a
  // check.
  ObjectPlan Plan(SelectionSets sets, gql::Implementors implementors, RowFinder find, const void* type);
  // Matches a queried field name to a table position by a linear search. That is acceptable
  // because Plan keeps the answers, so the search does not run again for each object in a list.
  template <class Record>
  static int32_t RowOf(const void* type, std::string_view name) {
    // Answered before the search because __typename is a GraphQL meta field and not a row of the
    // table; it would otherwise need an entry in every type.
    if (name == "__typename") return kTypenameRow;
    // The cast is valid only when type really points at an ObjectType of this Record, which the
    // caller of Plan has to ensure.
    const auto& rows = static_cast<const ObjectType<Record>*>(type)->fields;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return static_cast<int32_t>(i);
    }
    // Reported as a marker and not as an exception, which leaves the decision to the marshaller
    // that reads the plan.
    return kUnknownRow;
  }

  // An object field through the runtime's field resolution, with recovery on. Its reader only reads the
  // record, and the converters below keep no context, so the field context lasts for the call alone.
  template <class Reader, class Converter>
  ResponseValue Resolve(const Context& ctx, const CollectedField& field, Builder builder, Reader&& reader,
                        Converter converter, bool non_null) {
    // Dereferences op_, so this must not be reached from the context that Complexity makes.
    // Setting scoped promises that nothing called from here keeps the field's context after the
    // call; a converter that stored it for later work would break that.
    return gql::ResolveField(ctx, *op_, field, Bind(builder), std::forward<Reader>(reader), Conv(converter),
                             {.recover = true, .non_null = non_null, .scoped = true});
  }
  // A root field, written into a text of its own: the records its value was read from are held until then,
  // and go once it is written.
  template <class Reader, class Converter>
  ResponseValue ResolveRoot(const Context& ctx, const CollectedField& field, Builder builder, Reader&& reader,
                            Converter converter, bool non_null) {
    // Created with the response budget found in ctx, so what this field writes is counted against
    // the limit of the whole response.
    gql::JsonText text(gql::GetResponseBudget(ctx));
    // Makes text the place where the converters below write. It is declared after text so that it
    // is destroyed first, and the scope does not point at a text that is already gone.
    const gql::ScopedJsonText scope(&text);
    // Filled by ResolveField with the context it set up, which holds the resolved records. Being a
    // local declared before value, it outlives value, so text borrowed from a record is still
    // there when it is written further down. Moving it into an inner block would end that too
    // early.
    Context installed;
    ResponseValue value =
        gql::ResolveField(ctx, *op_, field, Bind(builder), std::forward<Reader>(reader), Conv(converter),
                          {.recover = true, .non_null = non_null, .installed = &installed});
    // Null has to leave as a null value and not as written text: the executor above must still see
    // it to apply the rule for a non-null field. The unused text is dropped.
    if (value.IsNull()) return value;
    // A converter may have written its output into text already, which the kind kWritten says.
    // Adding the value again would put it there twice, so only a value that is still held as data
    // is written here.
    if (value.kind() != ResponseValue::Kind::kWritten) text.Value(std::move(value));
    // Hands the finished text over by move, so a root field completed on its own can be placed in
    // the response later without being converted again.
    return ResponseValue::Json(std::move(text));
  }

  // The JSON text of the value produce() gives. The root executors write their object straight into it, each
  // root field as soon as it and those before it are done.
  template <class Produce>
  std::string Respond(Produce&& produce) {
    std::string out;
    // Declared outside the block because it is examined after the guard has gone.
    ResponseValue data;
    {
      // The inner block limits how long out is on offer. Its end clears root_text_, also when
      // produce() throws, so no later executor can find a pointer to this local string.
      const RootText root(*this, out);
      data = produce();
    }
    // The executor used the offered string, so the whole answer is in out already and data carries
    // no content of its own.
    if (data.kind() == ResponseValue::Kind::kWritten) return out;
    // The executor returned a value instead, perhaps after writing part of an object, as when a
    // non-null root field turns the whole data null. Whatever stands in out is discarded, or the
    // answer would follow a broken fragment.
    out.clear();
    std::move(data).MoveJsonTo(out);
    return out;
  }

  // A scalar member: read and written as text, it can neither fail nor fault, so unless a field middleware
  // wants to see it, the field is converted at once without a field context of its own.
  template <class Reader, class Converter>
  ResponseValue ResolveScalar(const Context& ctx, const CollectedField& field, Builder builder,
                              Reader&& reader, Converter converter, bool non_null) {
    // The short path calls reader and converter directly, with the parent's context. The reader's
    // result may be a temporary that lasts until the end of this statement, so text made on the
    // spot needs a converter that copies it. Readers that can fail do not belong here, since no
    // recovery or field context surrounds the call.
    if (!op_->field_middleware) return (this->*converter)(ctx, field.selection_sets(), Unwrap(reader(ctx)));
    // With a middleware present the field takes the full route, because a middleware works on the
    // field context that the short path leaves out.
    return Resolve(ctx, field, builder, std::forward<Reader>(reader), converter, non_null);
  }
  // The subscription counterpart of ResolveRoot. The reader supplies the source of events, and the
  // converter is applied to the events as they come. There is no parameter for nullability because
  // the stream is resolved as non-null in every case, and scoped is not asked for, since events
  // arrive after this call has returned.
  template <class Reader, class Converter>
  std::optional<NextEvent> Stream(const Context& ctx, const CollectedField& field, Builder builder,
                                  Reader&& reader, Converter converter) {
    return gql::ResolveStream(ctx, *op_, field, Bind(builder), std::forward<Reader>(reader), Conv(converter),
                              {true, kNonNull});
  }

  // A root field's decoded argument, checked for its type.
  template <class T>
  static const T& Argument(const Context& ctx, std::string_view name) {
    // Looks at the field context current in ctx, so this has to be called with the context given
    // to the root field's reader, not with the one from before the field was entered.
    const gql::FieldContext* fc = gql::GetFieldContext(ctx);
    // Reaching this means a resolver asks for an argument although its row in the table lists
    // none. That is a mistake in the program and not in the query, hence an exception and not a
    // field error.
    if (fc == nullptr || fc->args == nullptr) throw std::logic_error("root field without arguments");
    // T must be the type that DecodeArgs stored, not the resolver's parameter type: a
    // std::string_view parameter is kept as std::string. The reference points into the field's
    // argument map and is valid as long as that map.
    return fc->args->Require<T>(name);
  }

  // A root field's context: object name, both flags set, the child lookup of its result type and, for a
  // field with arguments, the arguments decoded into it (a failure is recorded and returned).
  FieldContextResult RootFieldContext(const Context& ctx, const CollectedField& field,
                                      std::string_view object, gql::ChildLookup child, ArgsDecoder decoder);
  // An object field's context: both flags clear, no arguments.
  static FieldContextResult ObjectFieldContext(std::string_view object, const CollectedField& field,
                                               gql::ChildLookup child);
  // The child lookup of an object type: the builder of the named field, else "no field named ...".
  template <class Record>
  gql::ChildLookup LookupOf(const ObjectType<Record>& type) {
    // Captures this and the address of type, so both must outlive the lookup. That is why it is
    // given the long-lived result of ObjectBinding::Type().
    return [this, &type](const Context& ctx,
                         const CollectedField& field) -> platform::Result<gql::FieldContext> {
      for (const auto& row : type.fields) {
        // The first row with the name wins, and its own builder makes the child's context, so a
        // child that is itself an object brings the lookup for the next level.
        if (row.name == field.name()) return (this->*row.context)(ctx, field).context;
      }
      // For a field foo on User this reads: no field named "foo" was found under type User. The
      // field name is quoted and the type name is not.
      return platform::Error("no field named " + Quote(field.name()) + " was found under type " +
                             std::string(type.name));
    };
  }

  // A non-null object, or null with "the requested element is null ..." unless an error is there already.
  template <class Record>
  using Marshaller = ResponseValue (*)(executionContext& ec, const Context&, SelectionSets, const Record&);
  template <class Record>
  ResponseValue MarshalNonNull(const Context& ctx, SelectionSets sets, const Record* obj,
                               Marshaller<Record> marshaller);
  // A non-null list of non-null objects, converted concurrently.
  template <class Record>
  ResponseValue MarshalList(const Context& ctx, SelectionSets sets, RecordList<Record> list,
                            Marshaller<Record> marshaller);

  // Takes the specs as a pack because the arguments of one field have different types; the results
  // meet again in a single map that keeps each under its name.
  template <class... T>
  Args DecodeArgs(const Context& ctx, const RawArgs& raw, ArgSpec<T>... args);
  template <class Record>
  Decoded<Record> DecodeInputArgument(const Context& ctx, const V& v,
                                      Decoded<Record> (executionContext::*decoder)(const Context&,
                                                                                   const RawArgs&));

 private:
  // Offers out to the root executor that runs while it lives.
  class RootText {
   public:
    // Stores the address of out, so the string must outlive the guard; Respond declares it first
    // for that reason.
    RootText(executionContext& ec, std::string& out) : ec_(ec) { ec_.root_text_ = &out; }
    // Clears the pointer and does not restore an earlier one, so calls of Respond on the same
    // executionContext must not be nested: the inner one would withdraw the outer one's text.
    ~RootText() { ec_.root_text_ = nullptr; }
    // A copy would clear root_text_ when it is destroyed, while the first guard is still meant to
    // be offering its string.
    RootText(const RootText&) = delete;
    RootText& operator=(const RootText&) = delete;

   private:
    executionContext& ec_;
  };
  // The root executor's object: written onto root_text_ when Respond offers one, else as a value.
  ResponseValue FinishRoot(const Context& ctx, gql::FieldSet& out);

  // Borrowed from the caller and null in the context made for Complexity. Resolve, ResolveRoot,
  // ResolveScalar, Stream and MarshalList dereference it without a check, so they need a real
  // operation.
  const gql::OperationContext* op_;
  const executableSchema& schema_;
  // The object's address could not serve for this, since a later executionContext may be built at
  // the same place.
  const uint64_t serial_;  // tells this operation's entries in the per-thread lookups from older ones
  std::string* root_text_ = nullptr;  // only while Respond runs a root executor
  // Rows of ObjectPlans, which point into them, one per selection and type: a long subscription that
  // misses the per-thread lookup at every event finds its rows here instead of adding more.
  struct PlanRows {
    // Together with count this identifies the selection by where it is stored, not by its content,
    // so a lookup costs a few comparisons. It relies on the selection staying in place during the
    // operation.
    const void* sets;
    size_t count;
    // Stands for the object type in the key. The same selection, applied to another type, matches
    // different fields and rows, so it needs an entry of its own.
    const void* implementors;
    // A separate allocation, because plans_ may move its entries when it grows. The array itself
    // stays where it is, so the rows pointer in an ObjectPlan given out earlier remains valid.
    std::unique_ptr<int32_t[]> rows;
  };
  // Guards plans_, which several list elements may search or extend at the same moment.
  std::mutex plans_mu_;
  // An entry must stay until the operation ends, since plans handed out point into its rows and
  // are used after the lock is released.
  std::vector<PlanRows> plans_;
};

// ---- The tables' fields -------------------------------------------------------------------------------

template <class Record, size_t I>
FieldContextResult executionContext::ObjectFieldContextOf(const Context&, const F& field) {
  // A reference to a compile-time constant, so the row's shape can choose a branch during
  // compilation and reading it costs nothing at run time.
  static constexpr const auto& row = model::kField<Record, I>;
  using Row = std::decay_t<decltype(row)>;
  // A single related record and a list of them are treated alike, because a child is selected on
  // the element type in both cases. The choice is made by if constexpr since a row of another
  // shape need not name a related record at all.
  if constexpr (Row::shape == model::Shape::kRecord || Row::shape == model::Shape::kRecords) {
    return ObjectFieldContext(model::Fields<Record>::name, field,
                              LookupOf(ObjectBinding<typename Row::Traits::Record>::Type()));
  } else {
    // Any kind other than kID is refused under the name String, so a field whose text is derived,
    // such as a time, is reported as a String as well.
    return ObjectFieldContext(model::Fields<Record>::name, field,
                              row.kind == model::kID ? kIDRefusal : kStringRefusal);
  }
}

// A decoded argument's type: text for a text parameter, else the input record.
template <class Parameter>
using ArgumentValue = std::conditional_t<std::is_same_v<Parameter, std::string_view>, std::string, Parameter>;

template <class View, size_t I>
FieldContextResult executionContext::RootFieldContextOf(const Context& ctx, const F& field) {
  static constexpr const auto& row = kRootField<View, I>;
  using Row = std::decay_t<decltype(row)>;
  using Traits = ValueTraits<typename Row::Value>;
  // A null decoder tells RootFieldContext that the field takes no arguments.
  ArgsDecoder decoder = nullptr;
  // Chosen at compile time, so RootArgsOf is not even instantiated for a field with an empty
  // argument table.
  if constexpr (Row::kArguments != 0) decoder = &executionContext::RootArgsOf<View, I>;
  // A boolean result has nothing to select from, so a child lookup is refused. The other root
  // results have a record type in their traits, whether they give one record or a list, and use
  // that type's lookup.
  if constexpr (Traits::kBoolean) {
    return RootFieldContext(ctx, field, RootFields<View>::name, RefuseChildren("Boolean"), decoder);
  } else {
    return RootFieldContext(ctx, field, RootFields<View>::name,
                            LookupOf(ObjectBinding<typename Traits::Record>::Type()), decoder);
  }
}

template <class View, size_t I>
executionContext::Args executionContext::RootArgsOf(const Context& ctx, const RawArgs& raw) {
  static constexpr const auto& row = kRootField<View, I>;
  using Row = std::decay_t<decltype(row)>;
  // A lambda called on the spot, whose sole purpose is to turn the number of arguments into a pack
  // of indexes. For a field with two arguments J is 0, 1, and the expression below is expanded
  // once for each.
  return [&]<size_t... J>(std::index_sequence<J...>) {
    // The parameter type arrives inside a std::type_identity tag, so it can be passed as a value
    // without constructing an object of that type.
    auto decoder = [](auto parameter, model::Kind kind) {
      using Parameter = typename decltype(parameter)::type;
      // A text parameter is declared as a view, but its decoder gives an owned std::string,
      // because the argument map has to hold the characters the view will later point at. Both
      // text decoders have the same pointer type, which lets the kind choose between them at run
      // time.
      if constexpr (std::is_same_v<Parameter, std::string_view>) {
        return kind == model::kID ? &executionContext::unmarshalNID2string
                                  : &executionContext::unmarshalNString2string;
      } else {
        return &executionContext::UnmarshalArgumentOf<Parameter>;
      }
    };
    // ArgumentValue names the stored type, and the decoder must return Decoded of exactly that
    // type. If the two ever disagree, the ArgSpec does not compile, so a wrong pairing cannot
    // reach a query.
    return DecodeArgs(
        ctx, raw,
        ArgSpec<ArgumentValue<typename Row::template Parameter<J>>>{
            row.arguments[J].name,
            decoder(std::type_identity<typename Row::template Parameter<J>>{}, row.arguments[J].kind)}...);
  }
  (std::make_index_sequence<Row::kArguments>{});
}

template <class Input>
Decoded<Input> executionContext::UnmarshalInputOf(const Context& ctx, const RawArgs& raw) {
  // Starts from the record's defaults, which remain for the fields the client did not send.
  Decoded<Input> out;
  // The visitor's result says whether to go on: true moves to the next field of the table, false
  // ends the walk.
  model::EveryField<Input>([&](const auto& field) {
    const gql::Value* given = raw.Find(field.name);
    // An absent field is no error here and its member keeps the default. A field sent as an
    // explicit null is different: it is found, and goes to its decoder like any other value.
    if (given == nullptr) return true;
    using Row = std::decay_t<decltype(field)>;
    // Extends the path by the field's name before decoding. For an argument input with a field
    // title, an error from the decoder is thus placed at input, title and not at the argument as a
    // whole.
    const Context at = gql::WithPathElement(ctx, std::string(field.name));
    // Called at once, as a way to give value a type that depends on the field's shape. The
    // branches return different types, which works because if constexpr keeps one of them for each
    // row.
    auto value = [&] {
      if constexpr (Row::shape == model::Shape::kText) {
        return field.kind == model::kID ? unmarshalNID2string(at, *given)
                                        : unmarshalNString2string(at, *given);
      } else if constexpr (Row::shape == model::Shape::kOptionalText) {
        // The result is an optional text, so a member of this shape can hold "no value" apart from
        // an empty text.
        return field.kind == model::kID ? unmarshalOID(at, *given) : unmarshalOString(at, *given);
      } else {
        // The condition depends on the row, so it is tested for each field that ends up in this
        // branch. Adding an input field of another shape, such as a nested record, stops the build
        // here until a decoder is chosen for it.
        static_assert(Row::shape == model::Shape::kTexts, "an input field is text or a list of identifiers");
        // Nullability is examined at run time, which is possible because both decoders return the
        // same type.
        return field.non_null ? unmarshalNIDList(at, *given) : unmarshalOIDList(at, *given);
      }
    }();
    // The first failure ends the decoding, so one error is returned even if later fields are wrong
    // too. Members assigned before it stay filled in out.value.
    if (value.error) {
      out.error = std::move(value.error);
      return false;
    }
    // The row holds a pointer to a member of Input, so the table itself says where the decoded
    // value goes. The decoder's result type must be assignable to that member.
    out.value.*field.member = std::move(value.value);
    return true;
  });
  return out;
}

template <class Input>
Decoded<Input> executionContext::UnmarshalArgumentOf(const Context& ctx, const V& v) {
  // Passes the map decoder on, so the check that the argument is an object and the path of a
  // failure are handled in one place for all input types.
  return DecodeInputArgument(ctx, v, &executionContext::UnmarshalInputOf<Input>);
}

template <class Record>
ResponseValue executionContext::MarshalNonNullOf(const Context& ctx, S sets, const Record* v) {
  return MarshalNonNull(ctx, sets, v, &ObjectBinding<Record>::Marshal);
}

template <class Record>
ResponseValue executionContext::MarshalNullableOf(const Context& ctx, S sets, const Record* v) {
  // The null check comes before the dereference, since Marshal takes the record by reference and
  // has no way to represent a missing one.
  return v == nullptr ? ResponseValue::Null() : ObjectBinding<Record>::Marshal(*this, ctx, sets, *v);
}

template <class Record>
ResponseValue executionContext::MarshalListOf(const Context& ctx, S sets, RecordList<Record> v) {
  return MarshalList(ctx, sets, v, &ObjectBinding<Record>::Marshal);
}

// ---- How they are written -----------------------------------------------------------------------------

template <class... T>
executionContext::Args executionContext::DecodeArgs(const Context& ctx, const RawArgs& raw,
                                                    ArgSpec<T>... args) {
  // Filled argument by argument and returned only if all succeed; after a failure the values
  // gathered so far are dropped with it.
  gql::ArgumentMap decoded;
  std::optional<gql::GraphQLError> error;
  // Decodes one argument and returns whether to continue. The fold below joins the calls with &&,
  // which runs them from left to right and stops at the first false: if the second of three
  // arguments fails, the third is not decoded and its error is not seen.
  auto one = [&](auto spec) {
    using Value = decltype(((this->*spec.decode)(ctx, gql::Value())).value);
    const gql::Value* given = raw.Find(spec.name);
    if (given == nullptr) {
      // A missing argument is still stored, with its type's default, so that Argument finds an
      // entry for every name in the table. A missing text argument, for instance, is an empty
      // std::string there.
      decoded.Set(std::string(spec.name), Value{});
      return true;
    }
    // The argument's name joins the path before its decoder runs, so both an error in the value
    // itself and one in a field inside it start from the argument.
    Decoded<Value> value = (this->*spec.decode)(gql::WithPathElement(ctx, std::string(spec.name)), *given);
    if (value.error) {
      error = std::move(value.error);
      return false;
    }
    decoded.Set(std::string(spec.name), std::move(value.value));
    return true;
  };
  (one(args) && ...);
  // The outcome holds either the error or the complete map, so a caller cannot mistake a partial
  // set of arguments for a full one.
  if (error) return std::move(*error);
  return decoded;
}

template <class Record>
Decoded<Record> executionContext::DecodeInputArgument(
    const Context& ctx, const V& v,
    Decoded<Record> (executionContext::*decoder)(const Context&, const RawArgs&)) {
  // Validation lets nothing else through, so another value is a fault.
  if (v.kind() != gql::Value::Kind::kObject) throw std::logic_error("an input object is not a map");
  // The map is read in place inside v, which must therefore stay unchanged until the decoder
  // returns.
  Decoded<Record> decoded = (this->*decoder)(ctx, v.object());
  if (decoded.error) decoded.error = gql::ErrorOnPath(ctx, std::move(*decoded.error));
  return decoded;
}

// Kept as one inline constant so that every place including this header shares the same text.
inline constexpr std::string_view kNullNotAllowed =
    "the requested element is null which the schema does not allow";

template <class Record>
ResponseValue executionContext::MarshalNonNull(const Context& ctx, SelectionSets sets, const Record* obj,
                                               Marshaller<Record> marshaller) {
  // The normal case goes straight to the marshaller, which may itself return null when one of the
  // record's non-null fields failed. That null is passed on as it is, without a second error.
  if (obj != nullptr) return marshaller(*this, ctx, sets, *obj);
  // When a resolver has failed, its error is recorded and its record is null as well. The check
  // keeps one cause from being reported twice: this message is added just when a null came back
  // with no error behind it.
  if (!gql::HasFieldError(ctx)) gql::AddError(ctx, gql::GraphQLError(std::string(kNullNotAllowed)));
  // The null itself is what carries the failure upwards; the object or list that contains this
  // value decides from it whether it must become null too.
  return ResponseValue::Null();
}

template <class Record>
ResponseValue executionContext::MarshalList(const Context& ctx, SelectionSets sets, RecordList<Record> list,
                                            Marshaller<Record> marshaller) {
  // Nothing below keeps a context: each element's lasts for its call alone.
  const gql::ListSettings settings{.recover = true, .scoped = true};
  // The lambda captures locals by reference and list is a view of the caller's vector, so all
  // elements have to be finished when WriteList returns. Calls for different elements may overlap,
  // so the lambda must write to nothing that they share; what it sets belongs to its own element's
  // context.
  return gql::WriteList(ctx, *op_, list.size(), settings, [&](const Context& element, size_t i) {
    // Null is possible here when the list holds shared records; a list held by value gives the
    // address of its element.
    const Record* obj = list[i];
    // Records the element in its own field context before converting it, so code that looks at
    // that context sees this record and not the whole list. The pointer is borrowed, which fits a
    // context that ends with the call.
    gql::GetFieldContext(element)->result = obj;
    // Uses the element's context and not ctx, so a null element or a failing field is reported at
    // its position in the list, and HasFieldError looks at this element instead of its neighbours.
    return MarshalNonNull(element, sets, obj, marshaller);
  });
}

}  // namespace graph
