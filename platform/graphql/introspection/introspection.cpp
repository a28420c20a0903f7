/*
 * Answers __schema and __type by walking the schema in step with the query's selections.
 * Introspect resolves the root field and hands its selections to an Introspector. There, Object
 * collects the selected fields, asks a per-type lambda for a thunk by field name, and runs that
 * thunk through ResolveField. Thunks for nested types call back into the same methods, so only
 * what the query selects is built. Schema parts are held by pointer or reference throughout, so
 * the schema must outlive the call.
 */
#include "platform/graphql/introspection/introspection.hpp"

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/graphql/execution/raw_arguments.hpp"
#include "platform/graphql/execution/field_context.hpp"
#include "platform/graphql/execution/resolve.hpp"
#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/schema/schema.hpp"

namespace platform::graphql {
namespace {

// A field's value, computed under the field's own context once it is installed.
using Thunk = std::function<ResponseValue(const Context&, SelectionSets)>;

// A named type, or a list or non-null wrapper around one.
struct TypeView {
  // Null for wrappers. Null with an empty ref as well means there is no such type, which
  // TypeObject answers with null.
  const Type* named = nullptr;
  TypeRef ref;  // set for wrappers only
  [[nodiscard]] bool wrapper() const { return !ref.empty(); }
};

TypeView ViewOf(TypeRef ref) {
  if (ref.IsNamed()) return {ref.named(), {}};
  return {nullptr, ref};
}

// Only an absent text becomes null; an empty one stays an empty string.
ResponseValue Text(std::optional<std::string_view> text) {
  return text ? ResponseValue::String(*text) : ResponseValue::Null();
}

// The flag decides, not the text: a reason without the flag is dropped, and an empty reason with
// the flag is still a string.
ResponseValue Reason(bool deprecated, std::string_view reason) {
  return deprecated ? ResponseValue::String(reason) : ResponseValue::Null();
}

// The default is given as GraphQL source inside a string, so a default of 10 comes out as "10" and
// a string default keeps its quotes. Null means that no default was declared.
ResponseValue DefaultValue(const InputValue& value) {
  if (value.default_literal == nullptr) return ResponseValue::Null();
  const ast::Value& literal = *value.default_literal;
  return ResponseValue::String(literal.kind == ast::ValueKind::kString ? PrintString(literal.text)
                                                                       : Print(literal));
}

// Either sign is enough, so a field whose name starts with two underscores stays out of the
// listing even when it isn't flagged.
bool HiddenField(const Field& field) { return field.introspection || field.name.starts_with("__"); }

// Its thunks capture this, so the object has to live until the outermost SchemaObject or
// TypeObject call returns. Both references it keeps must last as long.
class Introspector {
 public:
  Introspector(const OperationContext& op, const Schema& schema) : op_(op), schema_(schema) {}

  ResponseValue SchemaObject(const Context& ctx, SelectionSets sets) {
    return Object(ctx, sets, "__Schema", [this](const CollectedField& cf) -> Thunk {
      const std::string_view name = cf.name();
      if (name == "description") return Const(Text(schema_.description()));
      if (name == "types") {
        return [this](const Context& c, SelectionSets s) { return TypeList(c, s, schema_.types()); };
      }
      if (name == "queryType") return Named(schema_.query_type());
      if (name == "mutationType") return Named(schema_.mutation_type());
      if (name == "subscriptionType") return Named(schema_.subscription_type());
      if (name == "directives") {
        return [this](const Context& c, SelectionSets s) {
          // Holding s by reference works because List calls this lambda before it returns; the
          // outer lambda runs later and so captures only this.
          return List(c, schema_.directives(),
                      [&](const Context& e, const DirectiveDefinition* d) { return Directive(e, s, *d); });
        };
      }
      // An empty thunk means the name is unknown, and Object turns it into an exception. The other
      // member lambdas follow the same convention.
      return nullptr;
    });
  }

  // Serves named types and wrappers alike. For a wrapper t is null, so the branches for kind and
  // ofType deal with wrappers first, and the check after them must stay ahead of everything that
  // reads t.
  ResponseValue TypeObject(const Context& ctx, SelectionSets sets, TypeView view) {
    if (!view.wrapper() && view.named == nullptr) return ResponseValue::Null();
    return Object(ctx, sets, "__Type", [this, view](const CollectedField& cf) -> Thunk {
      const std::string_view name = cf.name();
      const Type* t = view.named;
      if (name == "kind") {
        if (view.wrapper()) return Const(ResponseValue::String(view.ref.IsList() ? "LIST" : "NON_NULL"));
        return Const(ResponseValue::String(TypeKindName(t->kind)));
      }
      if (name == "ofType") {
        if (!view.wrapper()) return Const(ResponseValue::Null());
        // Each ofType peels one layer. For [Int!]! the kinds run NON_NULL, LIST, NON_NULL and then
        // SCALAR for Int, where ofType is null. The recursion goes only as deep as the query nests
        // its selections.
        return [this, inner = ViewOf(view.ref.OfType())](const Context& c, SelectionSets s) {
          return TypeObject(c, s, inner);
        };
      }
      if (view.wrapper()) return Const(ResponseValue::Null());  // every other member belongs to named types
      if (name == "name") return Const(ResponseValue::String(t->name));
      if (name == "description") return Const(Text(t->description));
      if (name == "specifiedByURL") {
        return Const(t->kind == TypeKind::kScalar ? Text(t->specified_by_url) : ResponseValue::Null());
      }
      if (name == "isOneOf") {
        // Null rather than false says that the question doesn't apply to this kind.
        return Const(t->kind == TypeKind::kInputObject ? ResponseValue::Boolean(t->is_one_of)
                                                       : ResponseValue::Null());
      }
      if (name == "fields") {
        if (t->kind != TypeKind::kObject && t->kind != TypeKind::kInterface)
          return Const(ResponseValue::Null());
        // Read now, while cf is at hand: the thunk carries the resulting bool and doesn't refer to
        // cf.
        const bool all = IncludeDeprecated(cf);
        return [this, t, all](const Context& c, SelectionSets s) {
          // The pointers lead into the schema's own fields; the vector holding them lives until
          // List has used them all.
          std::vector<const Field*> shown;
          for (const auto& field : t->fields) {
            if (!HiddenField(field) && (all || !field.deprecated)) shown.push_back(&field);
          }
          return List(c, shown, [&](const Context& e, const Field* f) { return FieldObject(e, s, *f); });
        };
      }
      if (name == "interfaces") {
        if (t->kind != TypeKind::kObject && t->kind != TypeKind::kInterface)
          return Const(ResponseValue::Null());
        // An object without interfaces gives an empty list, whereas the kinds refused above give
        // null.
        return [this, t](const Context& c, SelectionSets s) { return TypeList(c, s, t->interfaces); };
      }
      if (name == "possibleTypes") {
        if (!t->IsAbstract()) return Const(ResponseValue::Null());
        return [this, t](const Context& c, SelectionSets s) { return TypeList(c, s, t->possible_types); };
      }
      if (name == "enumValues") {
        if (t->kind != TypeKind::kEnum) return Const(ResponseValue::Null());
        const bool all = IncludeDeprecated(cf);
        return [this, t, all](const Context& c, SelectionSets s) {
          std::vector<const EnumValue*> shown;
          for (const auto& value : t->enum_values) {
            if (all || !value.deprecated) shown.push_back(&value);
          }
          return List(c, shown,
                      [&](const Context& e, const EnumValue* v) { return EnumValueObject(e, s, *v); });
        };
      }
      if (name == "inputFields") {
        if (t->kind != TypeKind::kInputObject) return Const(ResponseValue::Null());
        return InputValues(t->input_fields, IncludeDeprecated(cf));
      }
      return nullptr;
    });
  }

 private:
  // The thunk returns a copy and keeps its own value, so calling it again gives the same answer.
  static Thunk Const(ResponseValue value) {
    return [value = std::move(value)](const Context&, SelectionSets) { return value; };
  }

  Thunk Named(const Type* type) {
    if (type == nullptr) return Const(ResponseValue::Null());
    return [this, type](const Context& c, SelectionSets s) { return TypeObject(c, s, {type, {}}); };
  }

  // Only a boolean true shows deprecated members. A missing argument, a value of another kind, or
  // arguments that could not be read all count as false.
  bool IncludeDeprecated(const CollectedField& cf) const {
    Outcome<ValueObject> args = RawArguments(op_, cf);
    if (!args.ok()) return false;
    const Value* value = args->Find("includeDeprecated");
    return value != nullptr && value->kind() == Value::Kind::kBoolean && value->boolean();
  }

  ResponseValue FieldObject(const Context& ctx, SelectionSets sets, const Field& field) {
    return Object(ctx, sets, "__Field", [this, &field](const CollectedField& cf) -> Thunk {
      const std::string_view name = cf.name();
      if (name == "name") return Const(ResponseValue::String(field.name));
      if (name == "description") return Const(Text(field.description));
      if (name == "args") return InputValues(field.arguments, IncludeDeprecated(cf));
      if (name == "type") return TypeOf(field.type);
      if (name == "isDeprecated") return Const(ResponseValue::Boolean(field.deprecated));
      if (name == "deprecationReason") return Const(Reason(field.deprecated, field.deprecation_reason));
      return nullptr;
    });
  }

  ResponseValue InputValueObject(const Context& ctx, SelectionSets sets, const InputValue& value) {
    return Object(ctx, sets, "__InputValue", [this, &value](const CollectedField& cf) -> Thunk {
      const std::string_view name = cf.name();
      if (name == "name") return Const(ResponseValue::String(value.name));
      if (name == "description") return Const(Text(value.description));
      if (name == "type") return TypeOf(value.type);
      if (name == "defaultValue") return Const(DefaultValue(value));
      if (name == "isDeprecated") return Const(ResponseValue::Boolean(value.deprecated));
      if (name == "deprecationReason") return Const(Reason(value.deprecated, value.deprecation_reason));
      return nullptr;
    });
  }

  ResponseValue EnumValueObject(const Context& ctx, SelectionSets sets, const EnumValue& value) {
    return Object(ctx, sets, "__EnumValue", [&value](const CollectedField& cf) -> Thunk {
      const std::string_view name = cf.name();
      if (name == "name") return Const(ResponseValue::String(value.name));
      if (name == "description") return Const(Text(value.description));
      if (name == "isDeprecated") return Const(ResponseValue::Boolean(value.deprecated));
      if (name == "deprecationReason") return Const(Reason(value.deprecated, value.deprecation_reason));
      return nullptr;
    });
  }

  ResponseValue Directive(const Context& ctx, SelectionSets sets, const DirectiveDefinition& directive) {
    return Object(ctx, sets, "__Directive", [this, &directive](const CollectedField& cf) -> Thunk {
      const std::string_view name = cf.name();
      if (name == "name") return Const(ResponseValue::String(directive.name));
      if (name == "description") return Const(Text(directive.description));
      if (name == "isRepeatable") return Const(ResponseValue::Boolean(directive.repeatable));
      if (name == "locations") {
        // Locations are plain names without selections, so the list is built at once instead of
        // going through List and its resolution of each element.
        std::vector<ResponseValue> locations;
        for (DirectiveLocation location : directive.locations) {
          locations.push_back(ResponseValue::String(DirectiveLocationName(location)));
        }
        return Const(ResponseValue::List(std::move(locations)));
      }
      if (name == "args") return InputValues(directive.arguments, IncludeDeprecated(cf));
      return nullptr;
    });
  }

  Thunk TypeOf(TypeRef ref) {
    return [this, view = ViewOf(ref)](const Context& c, SelectionSets s) { return TypeObject(c, s, view); };
  }

  // The thunk keeps a reference to values and runs after this method has returned, so callers must
  // pass a vector that lives in the schema, never a temporary.
  Thunk InputValues(const std::vector<InputValue>& values, bool all) {
    return [this, &values, all](const Context& c, SelectionSets s) {
      std::vector<const InputValue*> shown;
      for (const auto& value : values) {
        if (all || !value.deprecated) shown.push_back(&value);
      }
      return List(c, shown,
                  [&](const Context& e, const InputValue* v) { return InputValueObject(e, s, *v); });
    };
  }

  template <class Types>
  ResponseValue TypeList(const Context& ctx, SelectionSets sets, const Types& types) {
    return List(ctx, types, [&](const Context& e, const Type* t) { return TypeObject(e, sets, {t, {}}); });
  }

  // A non-null list of non-null elements, one after another on this thread.
  template <class Items, class Each>
  ResponseValue List(const Context& ctx, const Items& items, Each&& each) {
    std::vector<ResponseValue> values = ResolveList(
        ctx, op_, items.size(), 1, true, [&](const Context& e, size_t i) { return each(e, items[i]); });
    // One null element makes the whole list null. Where the field's type is non-null, Object then
    // marks it invalid, so the null travels outward.
    for (const auto& value : values) {
      if (value.IsNull()) return ResponseValue::Null();
    }
    return ResponseValue::List(std::move(values));
  }

  // An introspection object: each selected field through field resolution, its value from member(cf).
  template <class Member>
  ResponseValue Object(const Context& ctx, SelectionSets sets, std::string_view type_name, Member&& member) {
    // The type's own name is the only one passed for matching fragments, so a fragment on __Type
    // applies to a __Type object.
    const std::vector<CollectedField>& fields = CollectFields(op_, sets, Implementors(&type_name, 1));
    FieldSet out(fields);
    for (size_t i = 0; i < fields.size(); ++i) {
      const CollectedField& cf = fields[i];
      if (cf.name() == "__typename") {
        out.Set(i, ResponseValue::String(type_name));
        continue;
      }
      // This only chooses what to compute. Nested objects and lists are built later, when
      // ResolveField calls the thunk with the field's context.
      Thunk thunk = member(cf);
      // An unknown name throws instead of giving null, so a field added to an introspection type
      // also needs a branch in its member lambda.
      if (!thunk)
        throw std::logic_error("unknown field \"" + std::string(cf.name()) + "\" on " +
                               std::string(type_name));
      // A field without a definition counts as nullable, so its null is not marked invalid.
      const bool non_null = cf.definition != nullptr && cf.definition->type.IsNonNull();
      auto builder = [type_name](const Context&, const CollectedField& field) {
        FieldContext fc;
        fc.object = type_name;
        fc.field = &field;
        return FieldContextResult{std::move(fc), std::nullopt};
      };
      // The resolver step merely returns the thunk as its result; the completion step calls it
      // with the sub-selections and yields the response value.
      ResponseValue value = ResolveField(
          ctx, op_, cf, builder, [&](const Context&) { return thunk; },
          [](const Context& c, SelectionSets s, const Thunk& t) { return t(c, s); }, {true, non_null});
      // The null check has to come before the next line, which moves the value away.
      if (non_null && value.IsNull()) out.AddInvalid();
      out.Set(i, std::move(value));
    }
    return std::move(out).Finish();
  }

  const OperationContext& op_;
  const Schema& schema_;
};

}  // namespace

// Resolves the root field in two steps: reader finds the type to describe, then the completion
// callback builds the answer from it. A missing schema throws, while disabled introspection is an
// ordinary field error.
ResponseValue Introspect(const Context& ctx, const OperationContext& op, const CollectedField& field) {
  if (op.schema == nullptr) throw std::logic_error("introspection without a schema");
  const Schema& schema = *op.schema;
  // The field context needs a parent type name even when the schema has no query type, so the name
  // Query stands in.
  const std::string_view root = schema.query_type() != nullptr ? schema.query_type()->name : "Query";
  auto builder = [root](const Context&, const CollectedField& cf) {
    FieldContext fc;
    fc.object = root;
    fc.field = &cf;
    fc.is_method = true;
    fc.is_resolver = true;
    return FieldContextResult{std::move(fc), std::nullopt};
  };
  const bool non_null = field.definition != nullptr && field.definition->type.IsNonNull();
  auto reader = [&](const Context&) -> Result<TypeView> {
    if (op.disable_introspection) return Error("introspection disabled");
    // The empty view is only a placeholder here, since the schema itself is described later.
    if (field.name() == "__schema") return TypeView{};
    if (field.name() != "__type")
      throw std::logic_error("unknown field \"" + std::string(field.name()) + "\"");
    Outcome<ValueObject> args = RawArguments(op, field);
    const Value* name = args.ok() ? args->Find("name") : nullptr;
    // Without a string name there is nothing to look up; the empty view makes __type null without
    // an error.
    if (name == nullptr || name->kind() != Value::Kind::kString) return TypeView{};
    return TypeView{schema.FindType(name->text()), {}};
  };
  return ResolveField(ctx, op, field, builder, reader,
                      [&](const Context& c, SelectionSets s, const TypeView& view) {
                        // Lives on the stack of this callback, which is long enough because the
                        // response value is complete when the callback returns.
                        Introspector introspector(op, schema);
                        // The name is tested again because an empty view alone can't tell __schema
                        // from a __type that found nothing.
                        return field.name() == "__schema" ? introspector.SchemaObject(c, s)
                                                          : introspector.TypeObject(c, s, view);
                      },
                      {true, non_null});
}

}  // namespace platform::graphql
