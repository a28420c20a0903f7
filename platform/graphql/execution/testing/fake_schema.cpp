/*
 * Runs queries, mutations and subscriptions against a small schema whose data sits in memory, so
 * that the execution code can be exercised from end to end. Start parses, validates and coerces a
 * request, then hands an operation context to ExecuteOperation; Exec picks the root marshaller by
 * the kind of operation and wraps it in a response handler. Root fields decode their arguments,
 * read the shared FakeData and pass the result to a converter, which descends through the object
 * marshallers. Characters are written straight into the current JSON text, while droids and
 * mutation results are built in slots. Query fields may run at the same time, so the recorded
 * gates and steps are touched under the data's mutex.
 */
#include "platform/graphql/execution/testing/fake_schema.hpp"

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <variant>

#include "platform/graphql/execution/raw_arguments.hpp"
#include "platform/graphql/execution/text_coercion.hpp"
#include "platform/graphql/execution/field_context.hpp"
#include "platform/graphql/execution/json_text.hpp"
#include "platform/graphql/execution/resolve.hpp"
#include "platform/graphql/introspection/introspection.hpp"
#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/validation/validate.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/coercion/operation.hpp"
#include "platform/graphql/coercion/variables.hpp"

namespace platform::graphql::testing {
namespace {

// The marshallers below compare field names by hand with this text. A field added here also needs
// a branch in its marshaller, and for Character a place in the names of LookupCharacter; without
// the branch, selecting it ends in the "unknown field" logic error.
constexpr std::string_view kSchema = R"graphql(
"Something with a name."
interface Named {
  name: String!
}

type Character implements Named {
  id: ID!
  name: String!
  nick: String
  best: Character
  mentor: Character!
  friends: [Character!]!
  tags: [String!]!
  boom: String
  strictBoom: String!
  oldName: String @deprecated(reason: "use name")
}

type Droid implements Named {
  name: String!
  primary: String
}

union SearchResult = Character | Droid

input Filter {
  ids: [ID!]!
  note: String = "none"
  legacy: String @deprecated
}

enum Episode {
  NEWHOPE
  EMPIRE
  JEDI @deprecated(reason: "not yet")
}

scalar Url @specifiedBy(url: "https://example.com/url")

input Pick @oneOf {
  byId: ID
  byName: String
}

type Query {
  hero: Character
  heroes: [Character!]!
  cast(which: String!): [Character!]!
  named: [Named!]!
  search: [SearchResult!]!
  node(id: ID!): Named
  echo(text: String, id: ID, filter: Filter, episode: Episode, pick: Pick, home: Url): String
  fail: String
  strictFail: String!
  gate(name: String!, after: String): String!
}

type Mutation {
  step(name: String!): Int!
}

type Subscription {
  events(token: String): Character!
}
)graphql";

// The type's own name, its interface and the union that holds it: the names CollectFields is given
// for an object of this type, so a selection on Named or SearchResult can apply to a character as
// well as one on Character.
constexpr std::string_view kCharacterImplementors[] = {"Character", "Named", "SearchResult"};
constexpr std::string_view kDroidImplementors[] = {"Droid", "Named", "SearchResult"};
constexpr std::string_view kQueryImplementors[] = {"Query"};
constexpr std::string_view kMutationImplementors[] = {"Mutation"};
constexpr std::string_view kSubscriptionImplementors[] = {"Subscription"};

// Recorded by NullNotAllowed when a null pointer turns up where the schema demands a character.
constexpr std::string_view kNullNotAllowed = "the requested element is null which the schema does not allow";

using NamedRef = std::variant<const Character*, const Droid*>;

// ---- Field contexts and child lookups --------------------------------------------------------------------

Result<FieldContext> RefuseChildren(std::string_view scalar) {
  // A scalar is a leaf, so looking up any field beneath it is an error, whatever the field's name.
  return Error("field of type " + std::string(scalar) + " does not have child fields");
}

// Declared ahead because the two refer to each other: fieldContext_Character stores this lookup in
// the context, and the lookup calls fieldContext_Character for the next level down.
Result<FieldContext> LookupCharacter(const Context& ctx, const CollectedField& field);

// The context keeps a pointer to field, not a copy, so the collected field must outlive it.
FieldContext NewContext(std::string_view object, const CollectedField& field, ChildLookup child) {
  FieldContext fc;
  fc.object = object;
  fc.field = &field;
  fc.child = std::move(child);
  return fc;
}

// The closure keeps the view and not the characters, so scalar must refer to text that stays
// alive; the callers here pass string literals.
ChildLookup ScalarRefusal(std::string_view scalar) {
  return [scalar](const Context&, const CollectedField&) { return RefuseChildren(scalar); };
}

// Does not check the name: whatever is not an object field or id is taken for a String.
// LookupCharacter therefore tests the name first. For best.name, the context of best carries
// LookupCharacter, which yields the context of name, and that one refuses any further step.
FieldContextResult fieldContext_Character(const Context&, const CollectedField& field) {
  const std::string_view name = field.name();
  ChildLookup child;
  if (name == "best" || name == "mentor" || name == "friends") {
    child = LookupCharacter;
  } else {
    child = ScalarRefusal(name == "id" ? "ID" : "String");
  }
  return {NewContext("Character", field, std::move(child)), std::nullopt};
}

// Both fields of a droid are strings, so one refusal serves either.
FieldContextResult fieldContext_Droid(const Context&, const CollectedField& field) {
  return {NewContext("Droid", field, ScalarRefusal("String")), std::nullopt};
}

// Quotes by the JSON rules, so a quote or control character within a name comes out escaped in the
// error message.
std::string Quoted(std::string_view name) {
  std::string out;
  AppendJsonString(out, name);
  return out;
}

// Finds the context of a field below a character without resolving anything; a name outside the
// list gives an error instead of a context.
Result<FieldContext> LookupCharacter(const Context& ctx, const CollectedField& field) {
  static constexpr std::string_view kNames[] = {"id",      "name", "nick", "best",       "mentor",
                                                "friends", "tags", "boom", "strictBoom", "oldName"};
  // The name has to be matched here, since fieldContext_Character would treat an unknown one as a
  // String field.
  for (std::string_view name : kNames) {
    if (field.name() == name) return fieldContext_Character(ctx, field).context;
  }
  return Error("no field named " + Quoted(field.name()) + " was found under type Character");
}

// ---- Converters ------------------------------------------------------------------------------------------

ResponseValue marshalNString(const Context&, SelectionSets, const std::string& text) {
  return ResponseValue::String(text);
}

// An absent text becomes null with no error, while an empty string stays a string.
ResponseValue marshalOString(const Context&, SelectionSets, const std::optional<std::string>& text) {
  return text ? ResponseValue::String(*text) : ResponseValue::Null();
}

// The elements are plain strings and cannot be null, so the list needs no null check such as
// ListOf makes. An empty vector gives an empty list, not null.
ResponseValue marshalNStringList(const Context&, SelectionSets, const std::vector<std::string>& texts) {
  std::vector<ResponseValue> items;
  items.reserve(texts.size());
  for (const auto& text : texts) items.push_back(ResponseValue::String(text));
  return ResponseValue::List(std::move(items));
}

// Gives null for a value that must not be null and sees that an error accounts for it. If the
// field has an error already, none is added, so one failure is not reported twice.
ResponseValue NullNotAllowed(const Context& ctx) {
  if (!HasFieldError(ctx)) AddError(ctx, GraphQLError(std::string(kNullNotAllowed)));
  return ResponseValue::Null();
}

// One null element makes the whole list null, as a list of non-null elements requires: of three
// slots with the second null, nothing is kept. An empty vector passes the loop and gives an empty
// list.
ResponseValue ListOf(std::vector<ResponseValue> slots) {
  for (const auto& slot : slots) {
    if (slot.IsNull()) return ResponseValue::Null();
  }
  return ResponseValue::List(std::move(slots));
}

}  // namespace

// The per-operation state the binding's functions are operations of.
class ExecutionContext {
 public:
  // Both arguments are kept by reference, so the operation context and the data must outlive this
  // object and every handler that holds it.
  ExecutionContext(const OperationContext& op, FakeData& data) : op_(op), data_(data) {}

  // A member converter as a plain callable.
  template <class Member>
  auto Bind(Member member) {
    // Captures this, so the callable must not outlive the context. The value parameter is generic,
    // which lets the same wrapper serve converters of pointers, vectors and optionals.
    return [this, member](const Context& ctx, SelectionSets sets, const auto& value) {
      return (this->*member)(ctx, sets, value);
    };
  }

  // ---- Object marshallers --------------------------------------------------------------------------------

  // Objects are written in place into the current text, member by member.
  ResponseValue _Character(const Context& ctx, SelectionSets sets, const Character* obj) {
    // WriteCharacter dereferences the current text without a check, so it has to be entered
    // through InTextOfItsOwn, as here.
    return InTextOfItsOwn(ctx, [&] { return WriteCharacter(ctx, sets, obj); });
  }

  // Visits the collected fields in order, writes each key and then its value, and leaves it to the
  // ObjectWriter to deal with a null in a non-null place. Nested characters come back here through
  // the bound converters.
  ResponseValue WriteCharacter(const Context& ctx, SelectionSets sets, const Character* obj) {
    const auto& fields = CollectFields(op_, sets, kCharacterImplementors);
    ObjectWriter out(*CurrentJsonText());
    for (const CollectedField& field : fields) {
      const std::string_view name = field.name();
      // The key goes out before the field is resolved, because a nested character writes its own
      // text while Resolve runs and those bytes must follow the key.
      out.Key(field);
      // Answered without a resolver. The string is never null, so the non-null flag passed along
      // has no effect.
      if (name == "__typename") {
        out.Value(ResponseValue::String("Character"), false);
        continue;
      }
      // Non-null is the default and the nullable branches clear it. The flag must agree with the
      // last argument of Resolve and with the "!" in the schema: Resolve and the writer are each
      // told separately.
      bool non_null = true;
      ResponseValue value;
      if (name == "id") {
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->id; }, marshalNString, true);
      } else if (name == "name") {
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->name; }, marshalNString, true);
      } else if (name == "nick") {
        non_null = false;
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->nick; }, marshalOString, false);
      } else if (name == "oldName") {
        // Reads the same member as name, but wrapped in an optional, since the schema declares
        // this field nullable and marshalOString expects one.
        non_null = false;
        value = Resolve(
            ctx, field, [obj](const Context&) { return std::optional<std::string>(obj->name); },
            marshalOString, false);
      } else if (name == "best") {
        // A character without a best friend is ordinary, so the converter for optional objects
        // turns the null pointer into a plain null.
        non_null = false;
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->best; },
            Bind(&ExecutionContext::marshalOCharacter), false);
      } else if (name == "mentor") {
        // Here a null pointer is an error: marshalNCharacter reports it through NullNotAllowed,
        // and the non-null flag lets the null count against the whole character.
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->mentor; },
            Bind(&ExecutionContext::marshalNCharacter), true);
      } else if (name == "friends") {
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->friends; },
            Bind(&ExecutionContext::marshalNCharacterList), true);
      } else if (name == "tags") {
        value = Resolve(
            ctx, field, [obj](const Context&) { return obj->tags; }, marshalNStringList, true);
      } else if (name == "boom" || name == "strictBoom") {
        // The two fields fail alike and differ in nullability alone, which shows how far the same
        // fault spreads: boom may be null by itself, strictBoom may not.
        non_null = name == "strictBoom";
        value = Resolve(
            ctx, field,
            [obj](const Context&) -> std::optional<std::string> {
              // The lambda spells out its return type because a body that just throws would be
              // deduced as void, which marshalOString cannot take. For Luke the fault reads
              // "kaboom Luke".
              throw std::runtime_error("kaboom " + obj->name);
            },
            marshalOString, non_null);
      } else {
        // Validation admits the schema's fields alone, so arriving here means the schema and these
        // branches have drifted apart.
        throw std::logic_error("unknown field " + Quoted(name));
      }
      // The value may be the mark of text written in place during Resolve, so it is handed on at
      // once, before the next key is written.
      out.Value(std::move(value), non_null);
    }
    return out.Finish();
  }

  // Objects of this type are built as values, members in slots: the two ways mix in one response.
  ResponseValue _Droid(const Context& ctx, SelectionSets sets, const Droid* obj) {
    // Fills one slot per field and lets FieldSet assemble the object. The fields span must outlive
    // the result, which refers to it for the member names.
    const auto& fields = CollectFields(op_, sets, kDroidImplementors);
    FieldSet out(fields);
    // Clears the current text while the slots are filled, so each converter returns a value of its
    // own. A value written in place would land in the enclosing text at once and leave the slot
    // with a mere mark.
    const ScopedJsonText none(nullptr);
    for (size_t i = 0; i < fields.size(); ++i) {
      const CollectedField& field = fields[i];
      if (field.name() == "__typename") {
        out.Set(i, ResponseValue::String("Droid"));
      } else if (field.name() == "name") {
        ResponseValue value =
            ResolveField(ctx, op_, field, fieldContext_Droid, [obj](const Context&) { return obj->name; },
                         marshalNString, {true, true});
        // Counted for name alone, which is String!. One count makes Finish return null for the
        // entire droid, whereas a null primary is stored as an ordinary member.
        if (value.IsNull()) out.AddInvalid();
        out.Set(i, std::move(value));
      } else if (field.name() == "primary") {
        out.Set(i,
                ResolveField(ctx, op_, field, fieldContext_Droid,
                             [obj](const Context&) { return obj->primary; }, marshalOString, {true, false}));
      } else {
        throw std::logic_error("unknown field " + Quoted(field.name()));
      }
    }
    return std::move(out).Finish();
  }

  // Abstract types: the record's own type decides the marshaller.
  ResponseValue _Named(const Context& ctx, SelectionSets sets, const NamedRef& obj) {
    // The alternative held by the variant is the object's type. The pointer itself is not checked,
    // so a NamedRef must hold a real object; absence is expressed by the optional around it, as in
    // marshalONamed.
    if (const auto* character = std::get_if<const Character*>(&obj)) return _Character(ctx, sets, *character);
    return _Droid(ctx, sets, std::get<const Droid*>(obj));
  }

  // ---- Converters that need the operation --------------------------------------------------------------

  ResponseValue marshalNCharacter(const Context& ctx, SelectionSets sets, const Character* obj) {
    // Stops before _Character, which reads through the pointer unchecked.
    if (obj == nullptr) return NullNotAllowed(ctx);
    return _Character(ctx, sets, obj);
  }

  ResponseValue marshalOCharacter(const Context& ctx, SelectionSets sets, const Character* obj) {
    if (obj == nullptr) return ResponseValue::Null();
    return _Character(ctx, sets, obj);
  }

  // Lists of characters are written in place; lists of named things are built as values.
  ResponseValue marshalNCharacterList(const Context& ctx, SelectionSets sets,
                                      const std::vector<const Character*>& list) {
    // The callback runs once per index with a context for that element, so a failure is tied to
    // its place in the list.
    return WriteList(ctx, op_, list.size(), ListSettings{}, [&](const Context& element, size_t i) {
      // Set before the fault and the conversion below, so the element's context already holds its
      // object whichever way the callback ends.
      GetFieldContext(element)->result = list[i];
      // Fails in the converter rather than in the reader, after the list itself was fetched. The
      // null test comes first because null elements are allowed in the data; they go on to
      // marshalNCharacter, which reports them.
      if (list[i] != nullptr && list[i]->fault_in_element) throw std::runtime_error("element fault");
      return marshalNCharacter(element, sets, list[i]);
    });
  }

  ResponseValue marshalNNamedList(const Context& ctx, SelectionSets sets, const std::vector<NamedRef>& list) {
    // ResolveList yields one slot per element and ListOf then applies the non-null rule to them
    // all, so a droid whose name came out null makes the whole list null.
    return ListOf(ResolveList(ctx, op_, list.size(), 0, true, [&](const Context& element, size_t i) {
      GetFieldContext(element)->result = list[i];
      return _Named(element, sets, list[i]);
    }));
  }

  ResponseValue marshalONamed(const Context& ctx, SelectionSets sets, const std::optional<NamedRef>& obj) {
    // An empty optional is a legitimate answer for node and becomes null without an error.
    return obj ? _Named(ctx, sets, *obj) : ResponseValue::Null();
  }

  // ---- Root fields --------------------------------------------------------------------------------------

  // A root field's context; for fields with arguments, the arguments decoded into it. A decoding failure or
  // a fault while decoding is recorded and returned with the context.
  FieldContextResult RootContext(
      const Context& ctx, const CollectedField& field, std::string_view object,
      const std::function<std::optional<GraphQLError>(const Context&, const ValueObject&, ArgumentMap&)>&
          decode) {
    // Works on a local context that is returned by value on every path, so the caller gets a
    // context for the field even when decoding failed.
    FieldContext fc = NewContext(object, field, LookupFor(field));
    fc.is_method = true;
    fc.is_resolver = true;
    // An empty decode function marks a field without arguments, and args is then left unset. A
    // reader that uses args therefore needs a builder that passes a decoder.
    if (!decode) return {fc, std::nullopt};
    // Decoding runs under the field's own context, so errors from it are recorded against this
    // field and not its parent.
    const Context installed = WithFieldContext(ctx, fc);
    try {
      Outcome<ValueObject> raw = RawArguments(op_, field);
      if (!raw.ok()) {
        // Every error is recorded, but the result has room for one, so the first stands for them
        // all.
        AddErrors(installed, raw.errors());
        return {fc, raw.errors().front()};
      }
      ArgumentMap args;
      if (std::optional<GraphQLError> error = decode(installed, *raw, args)) {
        AddError(installed, *error);
        return {fc, error};
      }
      // Attached after decoding has fully succeeded, so a reader never sees a half-filled map. It
      // is shared and const, so copies of the context can refer to the same arguments.
      fc.args = std::make_shared<const ArgumentMap>(std::move(args));
      return {fc, std::nullopt};
    } catch (...) {
      // A fault in a decoder, such as the logic error in DecodeFilter, ends here as a field error.
      // Recover is given the exception in flight, so it must be called inside this handler.
      GraphQLError error = ErrorOnPath(installed, op_.Recover(installed, std::current_exception()));
      AddError(installed, error);
      return {fc, error};
    }
  }

  // Must agree with the result types of the root fields: any name not listed here is treated as a
  // String leaf.
  ChildLookup LookupFor(const CollectedField& field) const {
    const std::string_view name = field.name();
    if (name == "hero" || name == "heroes" || name == "cast" || name == "events") return LookupCharacter;
    if (name == "step") return ScalarRefusal("Int");
    if (name == "node" || name == "named" || name == "search") return nullptr;  // abstract: no lookup
    return ScalarRefusal("String");
  }

  // Decodes one optional text argument with coerce, under a path element naming it.
  static std::optional<GraphQLError> DecodeText(const Context& ctx, const ValueObject& raw,
                                                std::string_view name,
                                                Result<std::string> (*coerce)(const Value&),
                                                ArgumentMap& args) {
    // Keeps three cases apart: an argument not given leaves no entry, an explicit null stores an
    // empty optional, and a text stores a filled one. The echo field shows the first as "-" and
    // the second as "null".
    const Value* value = raw.Find(name);
    if (value == nullptr) return std::nullopt;
    const Context at = WithPathElement(ctx, std::string(name));
    if (value->is_null()) {
      args.Set(std::string(name), std::optional<std::string>());
      return std::nullopt;
    }
    Result<std::string> text = coerce(*value);
    if (!text.ok()) return ErrorOnPath(at, text.error());
    // Stored as an optional even when filled, so readers ask for one type in either case; Get and
    // Require below name exactly this type.
    args.Set(std::string(name), std::optional<std::string>(std::move(text).value()));
    return std::nullopt;
  }

  // Filter.ids: list coercion of a single value, each element an ID under its index.
  static std::optional<GraphQLError> DecodeFilter(const Context& ctx, const ValueObject& raw,
                                                  ArgumentMap& args) {
    // Missing and null are treated alike: no entry is stored, which differs from a filter without
    // ids, stored as an empty list.
    const Value* filter = raw.Find("filter");
    if (filter == nullptr || filter->is_null()) return std::nullopt;
    const Context at = WithPathElement(ctx, std::string("filter"));
    // Input that was coerced against the schema is an object by now, so another kind is a
    // programming error; RootContext turns the exception into a field error.
    if (filter->kind() != Value::Kind::kObject) throw std::logic_error("filter is not an object");
    std::vector<std::string> ids;
    if (const Value* given = filter->object().Find("ids"); given != nullptr && !given->is_null()) {
      const Context ids_at = WithPathElement(at, std::string("ids"));
      // A lone value counts as a list of one: ids given as "7" is read like ["7"], with index 0 in
      // its path. The items reference may point at single, which therefore has to live as long as
      // the loop.
      const ValueList single{*given};
      const ValueList& items = given->kind() == Value::Kind::kList ? given->list() : single;
      for (size_t i = 0; i < items.size(); ++i) {
        Result<std::string> id = CoerceToID(items[i]);
        // The first bad element ends the decoding. For the third one the path runs filter, ids, 2
        // below the field.
        if (!id.ok()) return ErrorOnPath(WithPathElement(ids_at, static_cast<int64_t>(i)), id.error());
        ids.push_back(std::move(id).value());
      }
    }
    // Stores just the ids, as a vector of strings, and leaves note and legacy unread. The echo
    // reader has to ask for this same type.
    args.Set("filter", std::move(ids));
    return std::nullopt;
  }

  // Chooses reader, converter and argument decoder by field name. The last flag given to
  // ResolveField is the field's non-nullness and has to match the schema.
  ResponseValue RootQueryField(const Context& ctx, const CollectedField& field) {
    const std::string_view name = field.name();
    auto no_args = [this](const Context& c, const CollectedField& f) {
      return RootContext(c, f, "Query", nullptr);
    };
    if (name == "hero") {
      return ResolveField(ctx, op_, field, no_args, [this](const Context&) { return data_.hero; },
                          Bind(&ExecutionContext::marshalOCharacter), {true, false});
    }
    if (name == "heroes") {
      return ResolveField(ctx, op_, field, no_args, [this](const Context&) { return data_.heroes; },
                          Bind(&ExecutionContext::marshalNCharacterList), {true, true});
    }
    if (name == "cast") {
      auto builder = [this](const Context& c, const CollectedField& f) {
        return RootContext(c, f, "Query", [](const Context& at, const ValueObject& raw, ArgumentMap& args) {
          return DecodeText(at, raw, "which", CoerceToString, args);
        });
      };
      auto reader = [this](const Context& c) -> Result<std::vector<const Character*>> {
        // Require may be used because the schema makes the argument mandatory.
        const auto& which = GetFieldContext(c)->args->Require<std::optional<std::string>>("which");
        // The lists are searched in order and the first of that name wins. Comparing with an
        // optional is sound for an empty one too: it equals no name.
        for (const auto& [cast_name, members] : data_.casts) {
          if (cast_name == which) return members;
        }
        // A reader reports failure by returning an Error in place of the value; no exception is
        // needed.
        return Error("no cast named " + which.value_or(""));
      };
      return ResolveField(ctx, op_, field, builder, reader, Bind(&ExecutionContext::marshalNCharacterList),
                          {true, true});
    }
    if (name == "named" || name == "search") {
      return ResolveField(ctx, op_, field, no_args,
                          [this](const Context&) {
                            // Both fields share one list: the heroes first, then the droids, each
                            // pointer choosing its alternative of the variant by type. With the
                            // data of FillData that is Luke, Leia, Obi and R2.
                            std::vector<NamedRef> all;
                            for (const Character* c : data_.heroes) all.emplace_back(c);
                            for (const Droid* d : data_.droids) all.emplace_back(d);
                            return all;
                          },
                          Bind(&ExecutionContext::marshalNNamedList), {true, true});
    }
    if (name == "node") {
      auto builder = [this](const Context& c, const CollectedField& f) {
        return RootContext(c, f, "Query", [](const Context& at, const ValueObject& raw, ArgumentMap& args) {
          return DecodeText(at, raw, "id", CoerceToID, args);
        });
      };
      auto reader = [this](const Context& c) -> Result<std::optional<NamedRef>> {
        const std::string id =
            GetFieldContext(c)->args->Require<std::optional<std::string>>("id").value_or("");
        // Searches the heroes by id and then the droids by name, since a droid has no id.
        // Characters outside heroes are not found: with FillData, id "3" gives "node not found: 3"
        // though Han exists.
        for (const Character* character : data_.heroes) {
          if (character->id == id) return std::optional<NamedRef>(character);
        }
        for (const Droid* droid : data_.droids) {
          if (droid->name == id) return std::optional<NamedRef>(droid);
        }
        // A reserved id that yields null without an error, so that "absent" can be told from
        // "failed".
        if (id == "nothing") return std::optional<NamedRef>();
        return Error("node not found: " + id);
      };
      return ResolveField(ctx, op_, field, builder, reader, Bind(&ExecutionContext::marshalONamed),
                          {true, false});
    }
    if (name == "echo") {
      auto builder = [this](const Context& c, const CollectedField& f) {
        return RootContext(c, f, "Query", [](const Context& at, const ValueObject& raw, ArgumentMap& args) {
          // Decoded one after another, and the first error ends it, so a bad text hides a bad id.
          // The pick and home arguments are accepted by the schema but not read.
          if (auto error = DecodeText(at, raw, "text", CoerceToString, args)) return error;
          if (auto error = DecodeText(at, raw, "id", CoerceToID, args)) return error;
          if (auto error = DecodeText(at, raw, "episode", CoerceToString, args)) return error;
          return DecodeFilter(at, raw, args);
        });
      };
      auto reader = [](const Context& c) {
        const ArgumentMap& args = *GetFieldContext(c)->args;
        std::string out;
        // Shows what the decoder stored: three parts, each closed by a bar, then the ids, each
        // closed by a comma. Text "a", a null id, no episode and ids "1" and "2" give
        // "a|null|-|1,2,".
        for (std::string_view name : {"text", "id", "episode"}) {
          const auto* value = args.Get<std::optional<std::string>>(name);
          out += value == nullptr ? "-" : value->value_or("null");
          out += "|";
        }
        if (const auto* ids = args.Get<std::vector<std::string>>("filter")) {
          for (const auto& id : *ids) out += id + ",";
        }
        return std::optional<std::string>(out);
      };
      return ResolveField(ctx, op_, field, builder, reader, marshalOString, {true, false});
    }
    // The reader always returns an error, so the converter merely supplies the type. The flag
    // changes both the message and whether the field may be null.
    if (name == "fail" || name == "strictFail") {
      const bool strict = name == "strictFail";
      return ResolveField(ctx, op_, field, no_args,
                          [strict](const Context&) -> Result<std::optional<std::string>> {
                            return Error(strict ? "strict failure" : "it failed");
                          },
                          marshalOString, {true, strict});
    }
    if (name == "gate") {
      auto builder = [this](const Context& c, const CollectedField& f) {
        return RootContext(c, f, "Query", [](const Context& at, const ValueObject& raw, ArgumentMap& args) {
          if (auto error = DecodeText(at, raw, "name", CoerceToString, args)) return error;
          return DecodeText(at, raw, "after", CoerceToString, args);
        });
      };
      auto reader = [this](const Context& c) { return Gate(*GetFieldContext(c)->args); };
      return ResolveField(ctx, op_, field, builder, reader, marshalNString, {true, true});
    }
    throw std::logic_error("unknown field " + Quoted(name));
  }

  // Opens the gate of its name once the gate named after has opened (or a generous while has passed), so
  // the first field of a query can be made to finish last.
  std::string Gate(const ArgumentMap& args) {
    // The name is recorded in the data after any waiting, so the order of data_.gates is the order
    // in which the gates opened.
    const std::string name = args.Require<std::optional<std::string>>("name").value_or("");
    const auto* after = args.Get<std::optional<std::string>>("after");
    std::unique_lock lock(data_.mu);
    if (after != nullptr && after->has_value()) {
      // Waiting releases the mutex, or the other gate could never record itself. The condition
      // looks at the recorded names before sleeping, so a gate that opened earlier is not missed.
      // With gate "a" after "b", "a" sleeps until "b" is in the list. When the time runs out the
      // gate opens all the same, so a name that never comes cannot hang the operation.
      gate_opened_.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const auto& opened : data_.gates) {
          if (opened == **after) return true;
        }
        return false;
      });
    }
    data_.gates.push_back(name);
    // Wakes all waiters, since they may wait for different names and waking a single one could
    // pick one whose gate is still shut.
    gate_opened_.notify_all();
    return name;
  }

  // Written onto out as the root fields finish, when given; else as a value.
  ResponseValue _Query(const Context& ctx, SelectionSets sets, std::string* out_text = nullptr) {
    const auto& fields = CollectFields(op_, sets, kQueryImplementors);
    const Context root = WithRootObjectContext(ctx, "Query");
    FieldSet out(fields);
    for (size_t i = 0; i < fields.size(); ++i) {
      const CollectedField& field = fields[i];
      // Made per field, so whatever runs below it knows which root field it belongs to.
      const Context field_root = WithRootFieldContext(root, {field.name(), &field});
      const std::string_view name = field.name();
      if (name == "__typename") {
        out.Set(i, ResponseValue::String("Query"));
      } else if (name == "__schema" || name == "__type") {
        // Introspection is computed right here, in field order, and goes through RootField just as
        // the queued fields do.
        out.Set(i, op_.RootField(field_root, [&](const Context& c) { return Introspect(c, op_, field); }));
      } else {
        // Decides whether a null here spoils the whole result. A field without a definition is
        // taken as nullable.
        const bool counts = field.definition != nullptr && field.definition->type.IsNonNull();
        // The context is captured by value because it ends with this loop pass, before the
        // computation runs. The field and the slots are captured by reference: the fields live as
        // long as the operation, and dispatching finishes before out goes away. Dispatch's own
        // context is ignored in favour of the field's.
        out.Concurrently(i, [this, field_root, &field, &out, counts](const Context&) {
          return op_.RootField(field_root, [&](const Context& c) {
            try {
              // Queued computations start with no current text, so each root field gets its own;
              // that lets several fields be produced at once without mixing their bytes.
              ResponseValue value = InTextOfItsOwn(c, [&] { return RootQueryField(c, field); });
              // Runs on whichever thread computed the field, which the atomic counter allows.
              if (counts && value.IsNull()) out.AddInvalid();
              return value;
            } catch (...) {
              // Keeps a fault within its own field as a recorded error. If it escaped, Dispatch
              // would throw it again once the other fields had ended.
              AddError(c, op_.Recover(c, std::current_exception()));
              return ResponseValue::Null();
            }
          });
        });
      }
    }
    // DispatchInto runs the queue and finishes the object in one go. Without a text the two steps
    // are separate, and Dispatch must come first, as it fills the slots that Finish reads.
    if (out_text != nullptr) return out.DispatchInto(root, *out_text);
    out.Dispatch(root);
    return std::move(out).Finish();
  }

  // Resolves each field within the loop rather than queueing it, because GraphQL requires the root
  // fields of a mutation to run one after another. A failed step does not stop the later ones.
  ResponseValue _Mutation(const Context& ctx, SelectionSets sets) {
    const auto& fields = CollectFields(op_, sets, kMutationImplementors);
    const Context root = WithRootObjectContext(ctx, "Mutation");
    FieldSet out(fields);
    for (size_t i = 0; i < fields.size(); ++i) {
      const CollectedField& field = fields[i];
      const Context field_root = WithRootFieldContext(root, {field.name(), &field});
      if (field.name() == "__typename") {
        out.Set(i, ResponseValue::String("Mutation"));
        continue;
      }
      if (field.name() != "step") throw std::logic_error("unknown field " + Quoted(field.name()));
      ResponseValue value = op_.RootField(field_root, [&](const Context& c) {
        auto builder = [this](const Context& b, const CollectedField& f) {
          return RootContext(b, f, "Mutation",
                             [](const Context& at, const ValueObject& raw, ArgumentMap& args) {
                               return DecodeText(at, raw, "name", CoerceToString, args);
                             });
        };
        auto reader = [this](const Context& r) -> Result<int64_t> {
          const std::string name =
              GetFieldContext(r)->args->Require<std::optional<std::string>>("name").value_or("");
          std::lock_guard lock(data_.mu);
          // Recorded before the failure test, so a failing step still takes a number. On fresh
          // data the steps "a", "fail-b" and "c" yield 1, an error and 3.
          data_.steps.push_back(name);
          if (name.starts_with("fail")) return Error("step failed: " + name);
          return static_cast<int64_t>(data_.steps.size());
        };
        return ResolveField(
            c, op_, field, builder, reader,
            [](const Context&, SelectionSets, const int64_t& n) { return ResponseValue::Int(n); },
            {true, true});
      });
      // The step field is Int!, so one failed step makes the whole mutation result null, although
      // the steps already recorded stay in the data.
      if (value.IsNull()) out.AddInvalid();
      out.Set(i, std::move(value));
    }
    return std::move(out).Finish();
  }

  // Sets up the stream and returns the function that fetches its events, or nothing when the
  // stream could not be started; the errors are then in the context.
  std::optional<NextEvent> _Subscription(const Context& ctx, SelectionSets sets) {
    const auto& fields = CollectFields(op_, sets, kSubscriptionImplementors);
    const Context root = WithRootObjectContext(ctx, "Subscription");
    // The count is taken after collection, so fields brought in by fragments are included. Zero is
    // refused as well as two.
    if (fields.size() != 1) {
      AddError(root, GraphQLError("must subscribe to exactly one stream"));
      return std::nullopt;
    }
    const CollectedField& field = fields[0];
    if (field.name() != "events") throw std::logic_error("unknown field " + Quoted(field.name()));
    auto builder = [this](const Context& c, const CollectedField& f) {
      return RootContext(c, f, "Subscription",
                         [](const Context& at, const ValueObject& raw, ArgumentMap& args) {
                           return DecodeText(at, raw, "token", CoerceToString, args);
                         });
    };
    auto reader = [this](const Context& c) -> Result<std::shared_ptr<AsyncQueue<const Character*>>> {
      const auto* token = GetFieldContext(c)->args->Get<std::optional<std::string>>("token");
      // Refuses at the start of the stream, before any event is read. A missing or null token is
      // let through.
      if (token != nullptr && *token == "bad") return Error("unauthorized: authentication required");
      // Hands out the queue held by the data, not one per subscriber, so events pushed there reach
      // the stream.
      return data_.events;
    };
    return ResolveStream(root, op_, field, builder, reader, Bind(&ExecutionContext::marshalNCharacter),
                         {true, true});
  }

  const OperationContext& op() const { return op_; }

 private:
  // Shortens the calls in WriteCharacter. It fixes the context builder to that of Character, so it
  // must not be used for fields of other types.
  template <class Reader, class Converter>
  ResponseValue Resolve(const Context& ctx, const CollectedField& field, Reader&& reader,
                        Converter&& converter, bool non_null) {
    return ResolveField(ctx, op_, field, fieldContext_Character, std::forward<Reader>(reader),
                        std::forward<Converter>(converter), {true, non_null});
  }

  const OperationContext& op_;
  FakeData& data_;
  // Used with data_.mu. It belongs to this context, so it wakes gates of the same operation, while
  // the names they look for are kept in the data.
  std::condition_variable gate_opened_;
};

std::string_view FakeBindingText() { return kSchema; }

// The characters refer to one another by address, so the graph holds as long as this object stays
// in place. The order of the assignments does not matter, because the addresses exist before the
// members are filled.
Cast::Cast() {
  luke = {"1", "Luke", "Farmboy", &leia, &obi, {&leia, &han}, {"jedi", "pilot"}, false};
  leia = {"2", "Leia", std::nullopt, nullptr, &obi, {&luke}, {}, false};
  // Has no mentor, which makes the non-null mentor field fail, and a name full of quotes, control
  // characters and non-ASCII text to exercise the JSON escaping.
  han = {"3", "Han \"Solo\"\n\t\\ <&> é/\x01\x1f", "Scoundrel", &leia, nullptr, {}, {"pilot"}, false};
  // His own mentor, so a query may follow mentor to any depth without meeting a null.
  obi = {"4", "Obi", "Ben", nullptr, &obi, {}, {}, false};
  // The final flag makes marshalNCharacterList throw on this element.
  bomb = {"5", "Bomb", std::nullopt, nullptr, &obi, {}, {}, true};
  r2 = {"R2", "repair"};
}

// Stores pointers into cast, which must therefore outlive the data and stay where it is.
void FillData(FakeData& data, const Cast& cast) {
  data.hero = &cast.luke;
  data.heroes = {&cast.luke, &cast.leia, &cast.obi};
  // Lists that the cast field finds by name, each set up for one situation: the failing element
  // stands between good ones, so its index and its effect on its neighbours can be seen.
  data.casts = {
      {"good", {&cast.luke, &cast.leia}},
      {"one", {&cast.leia}},
      {"empty", {}},
      {"null-element", {&cast.luke, nullptr, &cast.leia}},
      {"no-mentor", {&cast.luke, &cast.han, &cast.leia}},
      {"element-fault", {&cast.luke, &cast.leia, &cast.bomb, &cast.obi, &cast.luke}},
      {"escaping", {&cast.han}},
  };
  data.droids = {&cast.r2};
  data.events = std::make_shared<AsyncQueue<const Character*>>(10);
}

// Loads the schema once for the binding and throws if that fails, so a constructed binding always
// has one.
FakeBinding::FakeBinding(std::shared_ptr<FakeData> data) : data_(std::move(data)) {
  Outcome<std::shared_ptr<const Schema>> loaded =
      LoadSchema({SchemaSource{"fake.graphql", std::string(kSchema)}});
  if (!loaded.ok()) throw std::runtime_error("fake schema: " + loaded.errors().front().ToString());
  schema_ = std::move(loaded).value();
}

ResponseHandler FakeBinding::Exec(const Context& ctx) {
  const OperationContext* op = GetOperationContext(ctx);
  // The handlers below share ownership of this context, but it refers to the operation context and
  // to the binding's data, and both have to stay alive until the last response is out.
  auto ec = std::make_shared<ExecutionContext>(*op, *data_);
  const SelectionSets root = RootSelection(*op->operation);
  switch (op->operation->operation) {
    case ast::OperationType::kQuery:
    case ast::OperationType::kMutation: {
      const bool query = op->operation->operation == ast::OperationType::kQuery;
      // Held through a shared pointer so that copies of the handler agree on whether the response
      // was given, and so that the const call operator can change it.
      auto first_call = std::make_shared<bool>(true);
      return ResponseHandler([ec, root, query, first_call](const Context& call) -> std::optional<Response> {
        // The first call reads true and leaves false behind; each later call gets nothing, which
        // marks the end of the responses.
        if (!std::exchange(*first_call, false)) return std::nullopt;
        Response response;
        // Creates the empty string that _Query writes into, so it must exist before the call
        // below.
        response.data.emplace();
        ResponseValue data = query ? ec->_Query(call, root, &*response.data) : ec->_Mutation(call, root);
        // A query that wrote in place is complete already. Otherwise the value is a null or a
        // mutation's object, and its JSON replaces the text; a null result thus becomes the text
        // null, not absent data.
        if (data.kind() != ResponseValue::Kind::kWritten) {
          response.data->clear();
          std::move(data).MoveJsonTo(*response.data);
        }
        return response;
      });
    }
    case ast::OperationType::kSubscription: {
      // The stream is opened now, not at the first call, so a refused subscription is known before
      // any response is asked for.
      std::optional<NextEvent> next = ec->_Subscription(ctx, root);
      if (!next) return nullptr;
      ResponseHandler responses = SubscriptionResponses(*next);
      // The handler keeps the execution context alive for as long as the stream.
      return ResponseHandler([ec, responses](const Context& call) { return responses(call); },
                             [responses](const Context& call, std::function<void()> fn) {
                               responses.WhenReady(call, std::move(fn));
                             });
    }
  }
  return OneShot(ErrorResponse("unsupported GraphQL operation"));
}

// Each stage returns early with a handler for a single response that carries the errors and no
// data; nothing is executed unless all stages pass.
ResponseHandler Start(const Context& ctx, ExecutableSchema& schema, std::string_view document,
                      const RunOptions& options) {
  std::shared_ptr<const Schema> loaded = schema.GetSchema();
  Outcome<std::shared_ptr<const ast::Document>> parsed =
      Parse(Source{"GraphQL request", std::string(document)});
  if (!parsed.ok()) return OneShot(Response{std::nullopt, parsed.errors(), std::nullopt});
  std::vector<GraphQLError> invalid = Validate(*loaded, **parsed);
  // Checked before an operation is chosen, so an invalid document is refused even if the named
  // operation itself is sound.
  if (!invalid.empty()) return OneShot(Response{std::nullopt, std::move(invalid), std::nullopt});
  Outcome<const ast::OperationDefinition*> operation = SelectOperation(**parsed, options.operation_name);
  if (!operation.ok()) return OneShot(Response{std::nullopt, operation.errors(), std::nullopt});
  std::optional<Value> variables;
  // An empty text means no variables were sent, and the coercion gets a null pointer. Variables
  // that declare defaults or must be given are still dealt with there.
  if (!options.variables_json.empty()) {
    Result<Value> read = ReadJson(options.variables_json);
    if (!read.ok()) return OneShot(ErrorResponse(read.error().message));
    variables = std::move(read).value();
  }
  Outcome<ValueObject> coerced =
      CoerceVariableValues(*loaded, **operation, variables ? &*variables : nullptr);
  if (!coerced.ok()) return OneShot(Response{std::nullopt, coerced.errors(), std::nullopt});

  auto op = std::make_shared<OperationContext>();
  op->raw_query = std::string(document);
  op->operation_name = options.operation_name;
  // Moving the shared pointer leaves the document where it is, so the operation found in it above
  // stays valid. Keeping both in op ties the operation's lifetime to its document.
  op->document = std::move(parsed).value();
  op->operation = *operation;
  op->variables = std::move(coerced).value();
  op->disable_introspection = options.disable_introspection;
  op->max_response_bytes = options.max_response_bytes;
  op->root_field_middleware = options.root_field_middleware;
  op->field_middleware = options.field_middleware;
  return ExecuteOperation(ctx, schema, std::move(op));
}

// Puts data first and errors second, leaving out whichever is missing. The data is JSON already
// and is appended unchanged; messages and path names are escaped here. An error with a path reads
// {"message":"it failed","path":["fail"]}.
std::string ResponseText(const Response& response) {
  std::string out = "{";
  if (response.data) out.append("\"data\":").append(*response.data);
  if (!response.errors.empty()) {
    if (response.data) out.push_back(',');
    out.append("\"errors\":[");
    for (size_t i = 0; i < response.errors.size(); ++i) {
      const GraphQLError& error = response.errors[i];
      if (i != 0) out.push_back(',');
      out.append("{\"message\":");
      AppendJsonString(out, error.message);
      if (!error.path.empty()) {
        out.append(",\"path\":[");
        for (size_t j = 0; j < error.path.size(); ++j) {
          if (j != 0) out.push_back(',');
          // A path element is a field name or a list index; names are quoted and indexes written
          // as bare numbers.
          if (const auto* key = std::get_if<std::string>(&error.path[j])) {
            AppendJsonString(out, *key);
          } else {
            out.append(std::to_string(std::get<int64_t>(error.path[j])));
          }
        }
        out.push_back(']');
      }
      out.push_back('}');
    }
    out.push_back(']');
  }
  out.push_back('}');
  return out;
}

// Asks the handler once, so a subscription yields its first response alone. The text "none" stands
// for a handler that had nothing to give.
std::string RunQuery(ExecutableSchema& schema, std::string_view document, const RunOptions& options) {
  const Context ctx;
  ResponseHandler handler = Start(ctx, schema, document, options);
  std::optional<Response> response = handler(ctx);
  return response ? ResponseText(*response) : "none";
}

}  // namespace platform::graphql::testing
