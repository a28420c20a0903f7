// The object types: the binding of each (its rows, its fields' resolvers and its marshaller) made from its
// field table, and the marshallers and resolvers under the names they have in their own right.
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using E = executionContext;
using C = const Context&;
using CF = const CollectedField&;
using S = SelectionSets;

// Field I of Record's table, by the kind of its member. Kept to this file, and out of line (it is called
// through its row, and by its name only from outside), so that what the runtime's field resolution makes of
// each field is made once, inside it.
template <class Record, size_t I>
[[gnu::noinline]] ResponseValue Resolve(E& ec, C ctx, CF field, const Record& obj) {
  // The reference is static and constexpr so that the table entry can be used in constant
  // expressions below: the shape tests, the choice of converter and the static_assert. Row is the
  // entry's type without const and reference, which is what gives access to its shape and traits.
  static constexpr const auto& row = model::kField<Record, I>;
  using Row = std::decay_t<decltype(row)>;
  // The same function is stored in this field's row by RowsOf, so the context built while
  // resolving and the one reachable through the row agree.
  constexpr Builder builder = &E::ObjectFieldContextOf<Record, I>;
  // This binds to the member inside obj and copies nothing. The lambdas below capture it by
  // reference, so obj has to stay alive until the resolution is finished.
  const auto& member = obj.*row.member;
  // Only the branch that fits the shape is compiled for a given field. That is why the record
  // branches can name Row::Traits::Record without this branch having to provide it.
  if constexpr (Row::shape == model::Shape::kText) {
    // The kind separates two fields that are both stored as text: one declared as model::kID gets
    // the ID converter, the others the string converter. Both belong to non-null fields.
    constexpr auto converter = row.kind == model::kID ? &E::marshalNID2string : &E::marshalNString2string;
    // A lambda that returned member itself would deduce a value and copy the text; std::cref hands
    // the converter a reference to the original.
    return ec.ResolveScalar(
        ctx, field, builder, [&member](C) { return std::cref(member); }, converter, kNonNull);
  } else if constexpr (Row::shape == model::Shape::kOptionalText) {
    // The same choice between ID and string, but with the converters for optional text. kNullable
    // goes with them, so an absent value is a legitimate result of this field.
    constexpr auto converter = row.kind == model::kID ? &E::marshalOID : &E::marshalOString;
    return ec.ResolveScalar(
        ctx, field, builder, [&member](C) { return std::cref(member); }, converter, kNullable);
  } else if constexpr (Row::shape == model::Shape::kTime) {
    // Text() produces its result during the call, so it is returned by value and goes to the
    // converter for owned strings. Wrapping it in std::cref, as the text branches do, would leave
    // a reference to a dead temporary.
    return ec.ResolveScalar(
        ctx, field, builder, [&member](C) { return member.Text(); }, &E::marshalNString2ownedString,
        kNonNull);
  } else if constexpr (Row::shape == model::Shape::kTexts) {
    // The call below passes kNonNull without looking at the row. The assertion stops the build if
    // a table declares such a list nullable, since the row's flag would then contradict what the
    // resolver does.
    static_assert(row.non_null, "a list of texts in a response is non-null");
    return ec.ResolveScalar(
        ctx, field, builder, [&member](C) { return std::cref(member); }, &E::marshalNIDList, kNonNull);
  } else if constexpr (Row::shape == model::Shape::kRecord) {
    using Related = typename Row::Traits::Record;
    // One flag decides both the converter and the nullability handed to ec.Resolve, so the two
    // cannot disagree: a row with non_null false takes MarshalNullableOf and may yield null. The
    // local alias Related is a type and is distinct from the function model::Related called in the
    // lambda.
    constexpr auto converter = row.non_null ? &E::MarshalNonNullOf<Related> : &E::MarshalNullableOf<Related>;
    return ec.Resolve(
        ctx, field, builder, [&member](C) { return model::Related(member); }, converter, row.non_null);
  } else {
    using Related = typename Row::Traits::Record;
    // This branch takes whatever shape was not named above and treats it as a list of records. A
    // new shape therefore needs a branch of its own before this one.
    return ec.Resolve(
        ctx, field, builder, [&member](C) { return std::cref(member); }, &E::MarshalListOf<Related>,
        kNonNull);
  }
}

// Expands the indices into one row for each field, in table order, so that position i here is
// field i of the table. With a count of 4 the sequence is 0, 1, 2, 3 and the last row points to
// Resolve<Record, 3>. Marshal depends on this, because it uses the index from the plan as a
// subscript into these rows.
template <class Record, size_t... I>
constexpr std::array<ObjectFieldRow<Record>, sizeof...(I)> RowsOf(std::index_sequence<I...>) {
  // The outer braces are for std::array, the next for the array inside it and the innermost for a
  // single row. Taking the address of Resolve here is what instantiates it for each field.
  return {{{model::kField<Record, I>.name, model::kField<Record, I>.non_null,
            &E::ObjectFieldContextOf<Record, I>, &Resolve<Record, I>}...}};
}

// The compile-time tables of one record type, with static storage, so references to them stay
// valid for the whole run. The order of the members matters: kType is initialised from the two
// above it.
template <class Record>
struct Bound {
  // The single entry is the type's own name. Marshal passes this list to ec.Plan together with the
  // selection sets.
  static constexpr std::string_view kImplementors[] = {model::Fields<Record>::name};
  static constexpr auto kRows = RowsOf<Record>(std::make_index_sequence<model::kFieldCount<Record>>{});
  static constexpr ObjectType<Record> kType{model::Fields<Record>::name, kImplementors, kRows};
};

// Deduces the record from obj, which lets the named marshallers below share one body. The overload
// of no interest to callers outside is kept in the unnamed namespace.
template <class Record>
ResponseValue MarshalOf(E& ec, C ctx, S sets, const Record& obj) {
  return ObjectBinding<Record>::Marshal(ec, ctx, sets, obj);
}

// Turns a field name into its table index while compiling and calls that Resolve directly, with no
// search at run time. If "title" were at index 1 of the Note table, FieldOf<"title"> on a Note
// would be Resolve<model::Note, 1>. The name is given by the caller and the record is deduced from
// obj.
template <model::FieldName Name, class Record>
ResponseValue FieldOf(E& ec, C ctx, CF field, const Record& obj) {
  return Resolve<Record, model::IndexOf<Record>(Name.view())>(ec, ctx, field, obj);
}

}  // namespace

// Returns the one static instance for the record, so its address is the same at each call.
template <class Record>
const ObjectType<Record>& ObjectBinding<Record>::Type() {
  return Bound<Record>::kType;
}

// Writes one object: plan the selected fields, then for each write its key and its resolved value,
// in the order of the plan. The fields run one after another, unlike those of _Query.
template <class Record>
ResponseValue ObjectBinding<Record>::Marshal(E& ec, C ctx, S sets, const Record& obj) {
  const ObjectType<Record>& type = Bound<Record>::kType;
  return gql::InTextOfItsOwn(ctx, [&] {
    // The plan holds two parallel sequences: rows[i] says how to answer fields[i]. It is kept in a
    // local so that it outlives the loop, which works with references into its fields.
    const E::ObjectPlan plan = ec.Plan(sets, type.implementors, &E::RowOf<Record>, &type);
    const auto fields = plan.fields;
    // The current text is dereferenced without a test, so the writer has to be made inside the
    // function given to InTextOfItsOwn, which provides that text.
    gql::ObjectWriter out(*gql::CurrentJsonText());
    for (size_t i = 0; i < fields.size(); ++i) {
      const CollectedField& field = fields[i];
      const int32_t index = plan.rows[i];
      out.Key(field);
      // The two marker values must be dealt with before the index is used as a subscript. The type
      // name needs no resolver, and since its text is not null, the nullability passed with it
      // makes no difference.
      if (index == E::kTypenameRow) {
        out.Value(ResponseValue::Text(type.name), kNullable);
        continue;
      }
      // A selected field without a row is a disagreement between the query and the tables, so it
      // is raised as a logic error and not recorded as an error of the field. The exception leaves
      // the object unfinished.
      if (index == E::kUnknownRow) throw std::logic_error("unknown field " + Quote(field.name()));
      const ObjectFieldRow<Record>* row = &type.fields[static_cast<size_t>(index)];
      // The row's flag goes along with the value so that the writer can tell a permitted null from
      // one that may not stand in this object.
      out.Value(row->resolve(ec, ctx, field, obj), row->non_null);
    }
    return out.Finish();
  });
}

// The members of ObjectBinding are defined in this source file, so other translation units can
// link to them only through these instantiations. A new object type needs its line here.
template struct ObjectBinding<model::User>;
template struct ObjectBinding<model::Note>;
template struct ObjectBinding<model::Role>;
template struct ObjectBinding<model::Permission>;
template struct ObjectBinding<model::AuthPayload>;
template struct ObjectBinding<model::Service>;
template struct ObjectBinding<model::Task>;
template struct ObjectBinding<model::TaskStatus>;
template struct ObjectBinding<model::Message>;

// The named marshallers are thin entries to ObjectBinding::Marshal, with the executing context
// passed as *this. The record type of o alone decides which table is used.
ResponseValue E::_User(C c, S s, const model::User& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_Note(C c, S s, const model::Note& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_Role(C c, S s, const model::Role& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_Permission(C c, S s, const model::Permission& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_AuthPayload(C c, S s, const model::AuthPayload& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_Service(C c, S s, const model::Service& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_Task(C c, S s, const model::Task& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_TaskStatus(C c, S s, const model::TaskStatus& o) { return MarshalOf(*this, c, s, o); }
ResponseValue E::_Message(C c, S s, const model::Message& o) { return MarshalOf(*this, c, s, o); }

// Marshal reaches a field through its row and does not call these named methods. Both ways end in
// the same Resolve instantiation, so a change of behaviour belongs there; a change made in one of
// these bodies would not show in a marshalled object.
ResponseValue E::_User_id(C c, CF f, const model::User& o) { return FieldOf<"id">(*this, c, f, o); }
ResponseValue E::_User_email(C c, CF f, const model::User& o) { return FieldOf<"email">(*this, c, f, o); }
ResponseValue E::_User_roles(C c, CF f, const model::User& o) { return FieldOf<"roles">(*this, c, f, o); }
ResponseValue E::_User_createdAt(C c, CF f, const model::User& o) {
  return FieldOf<"createdAt">(*this, c, f, o);
}
ResponseValue E::_User_updatedAt(C c, CF f, const model::User& o) {
  return FieldOf<"updatedAt">(*this, c, f, o);
}

ResponseValue E::_Note_id(C c, CF f, const model::Note& o) { return FieldOf<"id">(*this, c, f, o); }
ResponseValue E::_Note_title(C c, CF f, const model::Note& o) { return FieldOf<"title">(*this, c, f, o); }
ResponseValue E::_Note_content(C c, CF f, const model::Note& o) { return FieldOf<"content">(*this, c, f, o); }
// userId and user are looked up as two table entries with their own shape and nullability. Nothing
// here derives one from the other, so whoever fills the record has to set both members
// consistently.
ResponseValue E::_Note_userId(C c, CF f, const model::Note& o) { return FieldOf<"userId">(*this, c, f, o); }
ResponseValue E::_Note_user(C c, CF f, const model::Note& o) { return FieldOf<"user">(*this, c, f, o); }
ResponseValue E::_Note_serviceId(C c, CF f, const model::Note& o) {
  return FieldOf<"serviceId">(*this, c, f, o);
}
ResponseValue E::_Note_service(C c, CF f, const model::Note& o) { return FieldOf<"service">(*this, c, f, o); }
ResponseValue E::_Note_createdAt(C c, CF f, const model::Note& o) {
  return FieldOf<"createdAt">(*this, c, f, o);
}
ResponseValue E::_Note_updatedAt(C c, CF f, const model::Note& o) {
  return FieldOf<"updatedAt">(*this, c, f, o);
}

// The same literal "id" serves several records; the type of o picks the table in which it is
// looked up, so the index may differ from one record to another.
ResponseValue E::_Role_id(C c, CF f, const model::Role& o) { return FieldOf<"id">(*this, c, f, o); }
ResponseValue E::_Role_name(C c, CF f, const model::Role& o) { return FieldOf<"name">(*this, c, f, o); }
ResponseValue E::_Role_description(C c, CF f, const model::Role& o) {
  return FieldOf<"description">(*this, c, f, o);
}
ResponseValue E::_Role_permissions(C c, CF f, const model::Role& o) {
  return FieldOf<"permissions">(*this, c, f, o);
}

ResponseValue E::_Permission_id(C c, CF f, const model::Permission& o) {
  return FieldOf<"id">(*this, c, f, o);
}
ResponseValue E::_Permission_code(C c, CF f, const model::Permission& o) {
  return FieldOf<"code">(*this, c, f, o);
}
ResponseValue E::_Permission_description(C c, CF f, const model::Permission& o) {
  return FieldOf<"description">(*this, c, f, o);
}

ResponseValue E::_AuthPayload_token(C c, CF f, const model::AuthPayload& o) {
  return FieldOf<"token">(*this, c, f, o);
}
ResponseValue E::_AuthPayload_user(C c, CF f, const model::AuthPayload& o) {
  return FieldOf<"user">(*this, c, f, o);
}

ResponseValue E::_Service_id(C c, CF f, const model::Service& o) { return FieldOf<"id">(*this, c, f, o); }
ResponseValue E::_Service_name(C c, CF f, const model::Service& o) { return FieldOf<"name">(*this, c, f, o); }
ResponseValue E::_Service_description(C c, CF f, const model::Service& o) {
  return FieldOf<"description">(*this, c, f, o);
}
ResponseValue E::_Service_createdById(C c, CF f, const model::Service& o) {
  return FieldOf<"createdById">(*this, c, f, o);
}
// A related record is resolved from what obj already holds. This method performs no lookup by
// createdById, so the relation has to be filled in before the service is marshalled.
ResponseValue E::_Service_createdBy(C c, CF f, const model::Service& o) {
  return FieldOf<"createdBy">(*this, c, f, o);
}
ResponseValue E::_Service_participants(C c, CF f, const model::Service& o) {
  return FieldOf<"participants">(*this, c, f, o);
}
ResponseValue E::_Service_tasks(C c, CF f, const model::Service& o) {
  return FieldOf<"tasks">(*this, c, f, o);
}
ResponseValue E::_Service_createdAt(C c, CF f, const model::Service& o) {
  return FieldOf<"createdAt">(*this, c, f, o);
}
ResponseValue E::_Service_updatedAt(C c, CF f, const model::Service& o) {
  return FieldOf<"updatedAt">(*this, c, f, o);
}

ResponseValue E::_Task_id(C c, CF f, const model::Task& o) { return FieldOf<"id">(*this, c, f, o); }
ResponseValue E::_Task_title(C c, CF f, const model::Task& o) { return FieldOf<"title">(*this, c, f, o); }
ResponseValue E::_Task_content(C c, CF f, const model::Task& o) { return FieldOf<"content">(*this, c, f, o); }
ResponseValue E::_Task_createdById(C c, CF f, const model::Task& o) {
  return FieldOf<"createdById">(*this, c, f, o);
}
ResponseValue E::_Task_createdBy(C c, CF f, const model::Task& o) {
  return FieldOf<"createdBy">(*this, c, f, o);
}
ResponseValue E::_Task_updatedById(C c, CF f, const model::Task& o) {
  return FieldOf<"updatedById">(*this, c, f, o);
}
ResponseValue E::_Task_updatedBy(C c, CF f, const model::Task& o) {
  return FieldOf<"updatedBy">(*this, c, f, o);
}
ResponseValue E::_Task_assigneeId(C c, CF f, const model::Task& o) {
  return FieldOf<"assigneeId">(*this, c, f, o);
}
ResponseValue E::_Task_assignee(C c, CF f, const model::Task& o) {
  return FieldOf<"assignee">(*this, c, f, o);
}
ResponseValue E::_Task_statusId(C c, CF f, const model::Task& o) {
  return FieldOf<"statusId">(*this, c, f, o);
}
// Records may refer to one another, as a task to its status and a status to its tasks. Marshal
// resolves only the fields that were selected, so the nesting goes as deep as the query asks and
// no deeper.
ResponseValue E::_Task_status(C c, CF f, const model::Task& o) { return FieldOf<"status">(*this, c, f, o); }
ResponseValue E::_Task_dueDate(C c, CF f, const model::Task& o) { return FieldOf<"dueDate">(*this, c, f, o); }
ResponseValue E::_Task_priority(C c, CF f, const model::Task& o) {
  return FieldOf<"priority">(*this, c, f, o);
}
ResponseValue E::_Task_createdAt(C c, CF f, const model::Task& o) {
  return FieldOf<"createdAt">(*this, c, f, o);
}
ResponseValue E::_Task_updatedAt(C c, CF f, const model::Task& o) {
  return FieldOf<"updatedAt">(*this, c, f, o);
}

ResponseValue E::_TaskStatus_id(C c, CF f, const model::TaskStatus& o) {
  return FieldOf<"id">(*this, c, f, o);
}
ResponseValue E::_TaskStatus_code(C c, CF f, const model::TaskStatus& o) {
  return FieldOf<"code">(*this, c, f, o);
}
ResponseValue E::_TaskStatus_label(C c, CF f, const model::TaskStatus& o) {
  return FieldOf<"label">(*this, c, f, o);
}
ResponseValue E::_TaskStatus_tasks(C c, CF f, const model::TaskStatus& o) {
  return FieldOf<"tasks">(*this, c, f, o);
}
ResponseValue E::_TaskStatus_createdAt(C c, CF f, const model::TaskStatus& o) {
  return FieldOf<"createdAt">(*this, c, f, o);
}
ResponseValue E::_TaskStatus_updatedAt(C c, CF f, const model::TaskStatus& o) {
  return FieldOf<"updatedAt">(*this, c, f, o);
}

ResponseValue E::_Message_id(C c, CF f, const model::Message& o) { return FieldOf<"id">(*this, c, f, o); }
ResponseValue E::_Message_senderId(C c, CF f, const model::Message& o) {
  return FieldOf<"senderId">(*this, c, f, o);
}
ResponseValue E::_Message_sender(C c, CF f, const model::Message& o) {
  return FieldOf<"sender">(*this, c, f, o);
}
ResponseValue E::_Message_content(C c, CF f, const model::Message& o) {
  return FieldOf<"content">(*this, c, f, o);
}
ResponseValue E::_Message_sentAt(C c, CF f, const model::Message& o) {
  return FieldOf<"sentAt">(*this, c, f, o);
}
// receivers and receiverObjects are separate names in the table, and selecting one does not cause
// the other to be resolved.
ResponseValue E::_Message_receivers(C c, CF f, const model::Message& o) {
  return FieldOf<"receivers">(*this, c, f, o);
}
ResponseValue E::_Message_receiverObjects(C c, CF f, const model::Message& o) {
  return FieldOf<"receiverObjects">(*this, c, f, o);
}
ResponseValue E::_Message_createdAt(C c, CF f, const model::Message& o) {
  return FieldOf<"createdAt">(*this, c, f, o);
}
// Adding a field takes an entry in the record's table for Marshal to find it; a method like this
// one only gives that entry a name callable from outside.
ResponseValue E::_Message_updatedAt(C c, CF f, const model::Message& o) {
  return FieldOf<"updatedAt">(*this, c, f, o);
}

}  // namespace graph
