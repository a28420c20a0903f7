/*
 * Compile-time tables that pair a record's members with the names, kinds and nullability they have
 * in the schema. A Fields specialisation holds a tuple of Field rows, and each row takes its Shape
 * from the type of its member through MemberTraits, so only the kind and the null rule are stated
 * by hand. Generic code walks the rows with ForEachField or EveryField, or picks one by position
 * after IndexOf has turned a name into an index. The static_asserts at the end walk the listed
 * records and stop the build when a row's kind or null rule doesn't fit its member. A member
 * without a row is invisible to these walks.
 */
#pragma once
// One description of each API record and input record: the GraphQL type it stands for and its fields in
// the schema's order, each with its name, the member that holds it, its kind and whether the schema makes
// it non-null. The binding's field rows, its input decoders, the agent endpoint's input builders and the
// JSON writers are all made from these, and a test holds them against the parsed schema.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "graph/model/inputs.hpp"
#include "graph/model/models.hpp"

namespace model {

// The named type of a field: ID or String for a member that holds text, or the record a member holds.
enum class Kind : std::uint8_t { kID, kString, kRecord };
inline constexpr Kind kID = Kind::kID;
inline constexpr Kind kString = Kind::kString;
// Kind says nothing about lists: a single record and a list of records both use this kind, and the
// row's Shape tells them apart. Unqualified kRecord in a row means Kind::kRecord; the shape of the
// same name is always written Shape::kRecord.
inline constexpr Kind kRecord = Kind::kRecord;

// Named values for the last column of a row, so that a table doesn't end in bare true and false.
inline constexpr bool kNonNull = true;
inline constexpr bool kNullable = false;

// What a member holds, which decides how each user of the tables reads and writes it.
enum class Shape : std::uint8_t {
  kText,          // std::string
  kOptionalText,  // std::optional<std::string>
  kTime,          // Timestamp, shown as its text
  kTexts,         // std::vector<std::string>: a list of non-null texts
  // The only shape whose rows may be either nullable or non-null for a record, because a null
  // pointer can stand for none.
  kRecord,        // a related record, borrowed or shared; none is a null pointer
  kRecords,       // std::vector of records held by value: a list of non-null records
};

// Declared but not defined, so a member of a type with no specialisation below stops the build as
// soon as its row's shape is asked for. A new member type needs a specialisation here, and a Shape
// of its own if no present one fits.
template <class Member>
struct MemberTraits;
template <>
struct MemberTraits<std::string> {
  static constexpr Shape shape = Shape::kText;
};
template <>
struct MemberTraits<std::optional<std::string>> {
  static constexpr Shape shape = Shape::kOptionalText;
};
template <>
struct MemberTraits<Timestamp> {
  static constexpr Shape shape = Shape::kTime;
};
// A full specialisation, so it wins over the std::vector<T> one further down. Without it a list of
// texts would be taken for a list of records, with std::string as its Record.
template <>
struct MemberTraits<std::vector<std::string>> {
  static constexpr Shape shape = Shape::kTexts;
};
// Matches only pointers to const, so a record member held as a plain T* has no traits. Record
// names the pointed-to type, which lets generic code go on to Fields<Record> of the related
// record.
template <class T>
struct MemberTraits<const T*> {
  static constexpr Shape shape = Shape::kRecord;
  using Record = T;
};
// Has the same shape as the raw pointer, so code that switches on shape handles both in one branch
// and uses Related to get at the record.
template <class T>
struct MemberTraits<std::shared_ptr<const T>> {
  static constexpr Shape shape = Shape::kRecord;
  using Record = T;
};
// The elements are held by value, so there is no null element to handle, unlike the pointer
// shapes.
template <class T>
struct MemberTraits<std::vector<T>> {
  static constexpr Shape shape = Shape::kRecords;
  using Record = T;
};

// The related record a kRecord member holds, or none.
template <class T>
const T* Related(const T* related) {
  return related;
}
// Overload for shared members, giving the same plain pointer as the one above. The result doesn't
// share ownership: it is valid only while some shared_ptr keeps the record alive, and an empty
// shared_ptr gives null.
template <class T>
const T* Related(const std::shared_ptr<const T>& related) {
  return related.get();
}

// One row of a table. The record and member types are template arguments, so rows for members of
// different types are different types; that is why a table is a tuple and not an array, and why
// visitors are generic lambdas.
template <class RecordType, class MemberType>
struct Field {
  using Record = RecordType;
  using Member = MemberType;
  using Traits = MemberTraits<MemberType>;
  // Static, so a visitor can branch on it with if constexpr and compile only the code that suits
  // the member's type. kind and non_null are ordinary values of the row.
  static constexpr Shape shape = Traits::shape;

  std::string_view name;
  // A pointer to member, applied to an instance as record.*row.member. It holds no data of its
  // own, so one constant table serves every instance of the record.
  MemberType RecordType::*member;
  Kind kind;
  bool non_null;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class RecordType, class MemberType>
Field(std::string_view, MemberType RecordType::*, Kind, bool) -> Field<RecordType, MemberType>;

// Specialised for each record below: its type name and its fields.
template <class Record>
struct Fields;

// Carries a list of types and no data. An object of it can be passed to a function to deduce the
// pack without constructing any of the records.
template <class... T>
struct TypeList {};

template <>
struct Fields<User> {
  static constexpr std::string_view name = "User";
  // Row order is part of the table's meaning: walks follow it and kField counts by it. Inserting a
  // row shifts the index of all later ones, so code that needs one certain field should look it up
  // with IndexOf.
  static constexpr auto fields = std::tuple{
      Field{"id", &User::id, kID, kNonNull},
      Field{"email", &User::email, kString, kNonNull},
      Field{"roles", &User::roles, kRecord, kNonNull},
      Field{"createdAt", &User::created_at, kString, kNonNull},
      Field{"updatedAt", &User::updated_at, kString, kNonNull},
  };
};

template <>
struct Fields<Note> {
  static constexpr std::string_view name = "Note";
  // An id and the record it refers to are separate rows, such as userId with kind kID and user
  // with kind kRecord, each bound to its own member.
  static constexpr auto fields = std::tuple{
      Field{"id", &Note::id, kID, kNonNull},
      Field{"title", &Note::title, kString, kNonNull},
      Field{"content", &Note::content, kString, kNonNull},
      Field{"userId", &Note::user_id, kID, kNonNull},
      Field{"user", &Note::user, kRecord, kNonNull},
      Field{"serviceId", &Note::service_id, kID, kNonNull},
      Field{"service", &Note::service, kRecord, kNonNull},
      Field{"createdAt", &Note::created_at, kString, kNonNull},
      Field{"updatedAt", &Note::updated_at, kString, kNonNull},
  };
};

template <>
struct Fields<Role> {
  static constexpr std::string_view name = "Role";
  static constexpr auto fields = std::tuple{
      Field{"id", &Role::id, kID, kNonNull},
      Field{"name", &Role::name, kString, kNonNull},
      Field{"description", &Role::description, kString, kNonNull},
      Field{"permissions", &Role::permissions, kRecord, kNonNull},
  };
};

template <>
struct Fields<Permission> {
  static constexpr std::string_view name = "Permission";
  static constexpr auto fields = std::tuple{
      Field{"id", &Permission::id, kID, kNonNull},
      Field{"code", &Permission::code, kString, kNonNull},
      Field{"description", &Permission::description, kString, kNonNull},
  };
};

template <>
struct Fields<AuthPayload> {
  static constexpr std::string_view name = "AuthPayload";
  static constexpr auto fields = std::tuple{
      Field{"token", &AuthPayload::token, kString, kNonNull},
      Field{"user", &AuthPayload::user, kRecord, kNonNull},
  };
};

template <>
struct Fields<Service> {
  static constexpr std::string_view name = "Service";
  // description is the one nullable row here. Its kind is still kString: being absent is told by
  // the last column and the member's shape, not by the kind.
  static constexpr auto fields = std::tuple{
      Field{"id", &Service::id, kID, kNonNull},
      Field{"name", &Service::name, kString, kNonNull},
      Field{"description", &Service::description, kString, kNullable},
      Field{"createdById", &Service::created_by_id, kID, kNonNull},
      Field{"createdBy", &Service::created_by, kRecord, kNonNull},
      Field{"participants", &Service::participants, kRecord, kNonNull},
      Field{"tasks", &Service::tasks, kRecord, kNonNull},
      Field{"createdAt", &Service::created_at, kString, kNonNull},
      Field{"updatedAt", &Service::updated_at, kString, kNonNull},
  };
};

template <>
struct Fields<Task> {
  static constexpr std::string_view name = "Task";
  // The creator and updater pairs are non-null, while assignee and status may be missing, so both
  // the id row and the record row of those pairs are nullable. A nullable kRecord row passes
  // WellFormed only when its member is a pointer, as a list of records has to be non-null.
  static constexpr auto fields = std::tuple{
      Field{"id", &Task::id, kID, kNonNull},
      Field{"title", &Task::title, kString, kNonNull},
      Field{"content", &Task::content, kString, kNonNull},
      Field{"createdById", &Task::created_by_id, kID, kNonNull},
      Field{"createdBy", &Task::created_by, kRecord, kNonNull},
      Field{"updatedById", &Task::updated_by_id, kID, kNonNull},
      Field{"updatedBy", &Task::updated_by, kRecord, kNonNull},
      Field{"assigneeId", &Task::assignee_id, kID, kNullable},
      Field{"assignee", &Task::assignee, kRecord, kNullable},
      Field{"statusId", &Task::status_id, kID, kNullable},
      Field{"status", &Task::status, kRecord, kNullable},
      Field{"dueDate", &Task::due_date, kString, kNullable},
      Field{"priority", &Task::priority, kString, kNonNull},
      Field{"createdAt", &Task::created_at, kString, kNonNull},
      Field{"updatedAt", &Task::updated_at, kString, kNonNull},
  };
};

template <>
struct Fields<TaskStatus> {
  static constexpr std::string_view name = "TaskStatus";
  static constexpr auto fields = std::tuple{
      Field{"id", &TaskStatus::id, kID, kNonNull},
      Field{"code", &TaskStatus::code, kString, kNonNull},
      Field{"label", &TaskStatus::label, kString, kNonNull},
      Field{"tasks", &TaskStatus::tasks, kRecord, kNonNull},
      Field{"createdAt", &TaskStatus::created_at, kString, kNonNull},
      Field{"updatedAt", &TaskStatus::updated_at, kString, kNonNull},
  };
};

template <>
struct Fields<Message> {
  static constexpr std::string_view name = "Message";
  // receivers and receiverObjects are two rows on two members: the first has kind kID, the second
  // kind kRecord.
  static constexpr auto fields = std::tuple{
      Field{"id", &Message::id, kID, kNonNull},
      Field{"senderId", &Message::sender_id, kID, kNonNull},
      Field{"sender", &Message::sender, kRecord, kNonNull},
      Field{"content", &Message::content, kString, kNonNull},
      Field{"sentAt", &Message::sent_at, kString, kNonNull},
      Field{"receivers", &Message::receivers, kID, kNonNull},
      Field{"receiverObjects", &Message::receiver_objects, kRecord, kNonNull},
      Field{"createdAt", &Message::created_at, kString, kNonNull},
      Field{"updatedAt", &Message::updated_at, kString, kNonNull},
  };
};

using ApiRecords = TypeList<User, Note, Role, Permission, AuthPayload, Service, Task, TaskStatus, Message>;

// ---- Input records ------------------------------------------------------------------------------------

template <>
struct Fields<NewUser> {
  static constexpr std::string_view name = "NewUser";
  // roles is a std::vector<std::string>, so its shape is kTexts, and kind kID makes it a list of
  // IDs and not of strings. The null rule of a list row speaks of the list itself.
  static constexpr auto fields = std::tuple{
      Field{"email", &NewUser::email, kString, kNonNull},
      Field{"password", &NewUser::password, kString, kNonNull},
      Field{"roles", &NewUser::roles, kID, kNonNull},
  };
};

template <>
struct Fields<UpdateUserInput> {
  static constexpr std::string_view name = "UpdateUserInput";
  // The scalar fields are optional but roles is non-null, so leaving the roles alone is expressed
  // by an empty list and not by a missing one.
  static constexpr auto fields = std::tuple{
      Field{"email", &UpdateUserInput::email, kString, kNullable},
      Field{"password", &UpdateUserInput::password, kString, kNullable},
      Field{"roles", &UpdateUserInput::roles, kID, kNonNull},
  };
};

template <>
struct Fields<NewNote> {
  static constexpr std::string_view name = "NewNote";
  static constexpr auto fields = std::tuple{
      Field{"title", &NewNote::title, kString, kNonNull},
      Field{"content", &NewNote::content, kString, kNonNull},
      Field{"userId", &NewNote::user_id, kID, kNonNull},
      Field{"serviceId", &NewNote::service_id, kID, kNonNull},
  };
};

template <>
struct Fields<UpdateNoteInput> {
  static constexpr std::string_view name = "UpdateNoteInput";
  // The members are std::optional, so these rows have to be kNullable. Turning one into a plain
  // std::string in the input record without changing its row here fails the static_assert below.
  static constexpr auto fields = std::tuple{
      Field{"title", &UpdateNoteInput::title, kString, kNullable},
      Field{"content", &UpdateNoteInput::content, kString, kNullable},
      Field{"userId", &UpdateNoteInput::user_id, kID, kNullable},
      Field{"serviceId", &UpdateNoteInput::service_id, kID, kNullable},
  };
};

template <>
struct Fields<NewRole> {
  static constexpr std::string_view name = "NewRole";
  static constexpr auto fields = std::tuple{
      Field{"name", &NewRole::name, kString, kNonNull},
      Field{"description", &NewRole::description, kString, kNonNull},
      Field{"permissions", &NewRole::permissions, kID, kNonNull},
  };
};

template <>
struct Fields<UpdateRoleInput> {
  static constexpr std::string_view name = "UpdateRoleInput";
  static constexpr auto fields = std::tuple{
      Field{"name", &UpdateRoleInput::name, kString, kNullable},
      Field{"description", &UpdateRoleInput::description, kString, kNullable},
      Field{"permissions", &UpdateRoleInput::permissions, kID, kNonNull},
  };
};

template <>
struct Fields<NewPermission> {
  static constexpr std::string_view name = "NewPermission";
  static constexpr auto fields = std::tuple{
      Field{"code", &NewPermission::code, kString, kNonNull},
      Field{"description", &NewPermission::description, kString, kNonNull},
  };
};

template <>
struct Fields<UpdatePermissionInput> {
  static constexpr std::string_view name = "UpdatePermissionInput";
  static constexpr auto fields = std::tuple{
      Field{"code", &UpdatePermissionInput::code, kString, kNullable},
      Field{"description", &UpdatePermissionInput::description, kString, kNullable},
  };
};

template <>
struct Fields<NewService> {
  static constexpr std::string_view name = "NewService";
  // A nullable field is not limited to the update inputs: description is optional on creation too,
  // while the other text fields are plain strings and have to be given.
  static constexpr auto fields = std::tuple{
      Field{"name", &NewService::name, kString, kNonNull},
      Field{"description", &NewService::description, kString, kNullable},
      Field{"createdById", &NewService::created_by_id, kID, kNonNull},
      Field{"participants", &NewService::participants, kID, kNonNull},
  };
};

template <>
struct Fields<UpdateServiceInput> {
  static constexpr std::string_view name = "UpdateServiceInput";
  static constexpr auto fields = std::tuple{
      Field{"name", &UpdateServiceInput::name, kString, kNullable},
      Field{"description", &UpdateServiceInput::description, kString, kNullable},
      Field{"createdById", &UpdateServiceInput::created_by_id, kID, kNullable},
      Field{"participants", &UpdateServiceInput::participants, kID, kNonNull},
  };
};

template <>
struct Fields<NewTask> {
  static constexpr std::string_view name = "NewTask";
  static constexpr auto fields = std::tuple{
      Field{"title", &NewTask::title, kString, kNonNull},
      Field{"content", &NewTask::content, kString, kNonNull},
      Field{"createdById", &NewTask::created_by_id, kID, kNonNull},
      Field{"assigneeId", &NewTask::assignee_id, kID, kNullable},
      Field{"statusId", &NewTask::status_id, kID, kNullable},
      Field{"dueDate", &NewTask::due_date, kString, kNullable},
      Field{"priority", &NewTask::priority, kString, kNonNull},
  };
};

template <>
struct Fields<UpdateTaskInput> {
  static constexpr std::string_view name = "UpdateTaskInput";
  // Every row is nullable, and std::optional keeps absent apart from present but empty. That
  // difference carries meaning for assigneeId, statusId and dueDate, where empty text clears the
  // value.
  static constexpr auto fields = std::tuple{
      Field{"title", &UpdateTaskInput::title, kString, kNullable},
      Field{"content", &UpdateTaskInput::content, kString, kNullable},
      Field{"createdById", &UpdateTaskInput::created_by_id, kID, kNullable},
      Field{"assigneeId", &UpdateTaskInput::assignee_id, kID, kNullable},
      Field{"statusId", &UpdateTaskInput::status_id, kID, kNullable},
      Field{"dueDate", &UpdateTaskInput::due_date, kString, kNullable},
      Field{"priority", &UpdateTaskInput::priority, kString, kNullable},
  };
};

template <>
struct Fields<NewTaskStatus> {
  static constexpr std::string_view name = "NewTaskStatus";
  static constexpr auto fields = std::tuple{
      Field{"code", &NewTaskStatus::code, kString, kNonNull},
      Field{"label", &NewTaskStatus::label, kString, kNonNull},
  };
};

template <>
struct Fields<UpdateTaskStatusInput> {
  static constexpr std::string_view name = "UpdateTaskStatusInput";
  static constexpr auto fields = std::tuple{
      Field{"code", &UpdateTaskStatusInput::code, kString, kNullable},
      Field{"label", &UpdateTaskStatusInput::label, kString, kNullable},
  };
};

template <>
struct Fields<NewMessage> {
  static constexpr std::string_view name = "NewMessage";
  static constexpr auto fields = std::tuple{
      Field{"content", &NewMessage::content, kString, kNonNull},
      Field{"receivers", &NewMessage::receivers, kID, kNonNull},
  };
};

template <>
struct Fields<UpdateMessageInput> {
  static constexpr std::string_view name = "UpdateMessageInput";
  // The only nullable list among the input tables. Its member is a plain vector with no absent
  // state, so a list that was left out and one sent empty look the same in the record.
  static constexpr auto fields = std::tuple{
      Field{"content", &UpdateMessageInput::content, kString, kNullable},
      Field{"receivers", &UpdateMessageInput::receivers, kID, kNullable},
  };
};

using InputRecords =
    TypeList<NewUser, UpdateUserInput, NewNote, UpdateNoteInput, NewRole, UpdateRoleInput, NewPermission,
             UpdatePermissionInput, NewService, UpdateServiceInput, NewTask, UpdateTaskInput, NewTaskStatus,
             UpdateTaskStatusInput, NewMessage, UpdateMessageInput>;

// ---- Walking a table: Fields<Record> here, RootFields<View> in graph/root_fields.hpp ------------------

template <class Table>
inline constexpr std::size_t kRowCount = std::tuple_size_v<decltype(Table::fields)>;

// A reference to the row inside the table, not a copy. An index past the last row does not
// compile.
template <class Table, std::size_t I>
inline constexpr const auto& kRow = std::get<I>(Table::fields);

// fn(row) for each row in order, up to the first that gives false; false if one did.
template <class Table, class Fn>
constexpr bool EveryRow(Fn&& fn) {
  // The fold over && stops at the first false, so fn is not called for later rows. A table without
  // rows gives true.
  return std::apply([&](const auto&... row) { return (fn(row) && ...); }, Table::fields);
}

// fn(row) for each row in order.
template <class Table, class Fn>
constexpr void ForEachRow(Fn&& fn) {
  // The comma fold runs strictly left to right, so output built up in fn comes out in table order.
  // Any result of fn is ignored.
  std::apply([&](const auto&... row) { (fn(row), ...); }, Table::fields);
}

// The index of the named row; a name the table lacks does not compile.
template <class Table>
consteval std::size_t RowIndex(std::string_view name) {
  std::size_t index = 0;
  // The visitor returns false on a match to end the walk, so a true result means that no row
  // matched. For Fields<Permission> and "description", id and code raise index to 2, the third row
  // matches, and 2 is returned. The comparison is exact, including case, and the first of two
  // equal names would win.
  const bool missing = EveryRow<Table>([&](const auto& row) {
    if (row.name == name) return false;
    ++index;
    return true;
  });
  // A throw can't be part of a constant expression, and consteval forces evaluation at compile
  // time, so reaching this line is a build error and not a runtime exception.
  if (missing) throw "no row of that name";
  return index;
}

// The same for a record's fields.
template <class Record>
inline constexpr std::size_t kFieldCount = kRowCount<Fields<Record>>;
template <class Record, std::size_t I>
inline constexpr const auto& kField = kRow<Fields<Record>, I>;
template <class Record, class Fn>
constexpr void ForEachField(Fn&& fn) {
  // fn is passed on as an lvalue, so the caller's own object is called for each row and state it
  // gathers is kept between calls.
  ForEachRow<Fields<Record>>(fn);
}
template <class Record, class Fn>
constexpr bool EveryField(Fn&& fn) {
  return EveryRow<Fields<Record>>(fn);
}
template <class Record>
consteval std::size_t IndexOf(std::string_view name) {
  return RowIndex<Fields<Record>>(name);
}

// A row's name as a template argument: FieldOf<"status">.
template <std::size_t N>
struct FieldName {
  // Public, as a class type used as a template argument must have only public members. The array
  // holds the characters themselves, so equal names give the same template argument wherever they
  // are written.
  char text[N];
  consteval FieldName(const char (&name)[N]) {  // NOLINT: made from a literal on purpose
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  // Drops the terminating zero that N counts: "status" has N = 7 and gives a view of 6 characters.
  // Without this the name would never equal a row's name. The view points into this object and
  // must not outlive it.
  [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

// The combinations the users of the tables handle: text is ID or String, a non-null text can be empty
// but not absent, an optional one is nullable, a time is a String, records are records and their lists
// non-null.
template <class F>
constexpr bool WellFormed(const F& field) {
  // Shape comes from the member's type while kind and non_null are written by hand in the row, so
  // this checks the hand-written part against the type.
  switch (F::shape) {
    case Shape::kText:
      return field.kind != kRecord && field.non_null;
    case Shape::kOptionalText:
      return field.kind != kRecord && !field.non_null;
    case Shape::kTime:
      return field.kind == kString && field.non_null;
    // Either null rule is accepted, as the input tables have both: roles in NewUser is non-null,
    // receivers in UpdateMessageInput is nullable.
    case Shape::kTexts:
      return field.kind != kRecord;
    case Shape::kRecord:
      // Nullability is left open, since a null pointer can express none for a nullable field such
      // as Task's assignee.
      return field.kind == kRecord;
    case Shape::kRecords:
      return field.kind == kRecord && field.non_null;
  }
  // Reached only for a value outside the enumerators. A Shape added without a case above therefore
  // counts as malformed and fails the build.
  return false;
}

template <class... Records>
consteval bool AllWellFormed(TypeList<Records...>) {
  // Two nested checks: EveryField over the rows of one record, then a fold over the records. An
  // empty list would pass.
  return (EveryField<Records>([](const auto& field) { return WellFormed(field); }) && ...);
}
// Only records named in the two lists are checked, so a new Fields specialisation has to be added
// to ApiRecords or InputRecords to be covered.
static_assert(AllWellFormed(ApiRecords{}));
static_assert(AllWellFormed(InputRecords{}));

}  // namespace model
