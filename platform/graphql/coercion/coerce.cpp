/*
 * Coerces input to its declared GraphQL type along two paths that share the rules for defaults.
 * CoerceLiteral handles values written in the document and gives up at the first misfit with an
 * empty optional. CoerceJson handles values from JSON through JsonCoercer, which reports each
 * problem to a sink with its path and carries on, so one call can report several. Inspect renders
 * values for those messages in bounded form. CoerceLiteral and CoercedDefault call each other,
 * which is how defaults of nested input fields get filled in.
 */
#include "platform/graphql/coercion/coerce.hpp"

#include <cmath>
#include <unordered_map>

#include "platform/graphql/language/suggest.hpp"
#include "platform/graphql/input_value/from_ast.hpp"
#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql::coercion {
namespace {

// These caps bound each list, object and string in a message, so a large input does not yield an
// equally large error.
constexpr size_t kMaxListItems = 10;
constexpr size_t kMaxObjectFields = 10;
constexpr size_t kMaxNesting = 2;
constexpr size_t kMaxStringBytes = 256;

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// depth counts the lists and objects around this value. For [[[1]]] the third list arrives with
// depth 2, and 2 + 1 exceeds kMaxNesting, so the output is [[[Array]]]. Empty containers are
// tested first and print as [] or {} at any depth.
void AppendInspect(std::string& out, const Value& value, size_t depth) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      out += "null";
      return;
    case Value::Kind::kBoolean:
      out += value.boolean() ? "true" : "false";
      return;
    case Value::Kind::kInt:
    case Value::Kind::kFloat:
      out += value.text();
      return;
    case Value::Kind::kString:
    case Value::Kind::kEnum:
      if (value.text().size() > kMaxStringBytes) {
        // A cut inside a UTF-8 sequence would leave a broken character, so it moves back over
        // continuation bytes. With a three-byte character starting at byte 255, cut goes from 256
        // to 255 and the whole character is dropped. Index 256 is in range because the text is
        // longer than that.
        size_t cut = kMaxStringBytes;
        while (cut > 0 && (static_cast<unsigned char>(value.text()[cut]) & 0xC0) == 0x80) --cut;
        std::string shortened;
        AppendJsonString(shortened, std::string_view(value.text()).substr(0, cut));
        // AppendJsonString has already written the closing quote, so the dots go in just before
        // it.
        shortened.insert(shortened.size() - 1, "...");
        out += shortened;
      } else {
        AppendJsonString(out, value.text());
      }
      return;
    case Value::Kind::kList: {
      const auto& items = value.list();
      if (items.empty()) {
        out += "[]";
        return;
      }
      if (depth + 1 > kMaxNesting) {
        out += "[Array]";
        return;
      }
      out += '[';
      // Twelve items print ten and then "... 2 more items"; the singular has its own line below.
      const size_t shown = std::min(items.size(), kMaxListItems);
      for (size_t i = 0; i < shown; ++i) {
        if (i > 0) out += ", ";
        AppendInspect(out, items[i], depth + 1);
      }
      const size_t rest = items.size() - shown;
      if (rest == 1) out += ", ... 1 more item";
      if (rest > 1) out += ", ... " + std::to_string(rest) + " more items";
      out += ']';
      return;
    }
    case Value::Kind::kObject: {
      const auto& fields = value.object();
      if (fields.empty()) {
        out += "{}";
        return;
      }
      if (depth + 1 > kMaxNesting) {
        out += "[Object]";
        return;
      }
      out += "{ ";
      size_t i = 0;
      for (const auto& [key, item] : fields) {
        // i is the number of fields already printed, so at the cap fields.size() - i is what
        // remains.
        if (i == kMaxObjectFields) {
          out += ", ... " + std::to_string(fields.size() - i) + " more fields";
          break;
        }
        if (i++ > 0) out += ", ";
        out += key;
        out += ": ";
        AppendInspect(out, item, depth + 1);
      }
      out += " }";
      return;
    }
  }
}

// The name alone is not enough: a schema's own scalar that lacks the built_in flag must not get
// the built-in rules.
bool IsBuiltInScalar(const Type& type, std::string_view name) {
  return type.built_in && type.kind == TypeKind::kScalar && type.name == name;
}

// A scalar or enum literal as the type reads it, or none.
std::optional<Value> LeafLiteral(const ast::Value& literal, const Type& type, const ValueObject* variables) {
  using K = ast::ValueKind;
  if (type.kind == TypeKind::kEnum) {
    // Only a bare enum name fits; a quoted string is refused here, while CoerceEnum takes strings
    // because JSON has no enum syntax.
    if (literal.kind != K::kEnum || type.FindEnumValue(literal.text) == nullptr) return std::nullopt;
    return Value::Enum(std::string(literal.text));
  }
  const K kind = literal.kind;
  bool fits = true;
  // The test goes by how the literal is written, so 1.0 does not fit Int here although
  // CoerceScalar accepts it from JSON. Float and ID also take an integer literal.
  if (IsBuiltInScalar(type, "Int")) {
    fits = kind == K::kInt && FitsInt32(literal.text);
  } else if (IsBuiltInScalar(type, "Float")) {
    fits = kind == K::kInt || kind == K::kFloat;
  } else if (IsBuiltInScalar(type, "String")) {
    fits = kind == K::kString;
  } else if (IsBuiltInScalar(type, "Boolean")) {
    fits = kind == K::kBoolean;
  } else if (IsBuiltInScalar(type, "ID")) {
    fits = kind == K::kString || kind == K::kInt;
  } else if (variables != nullptr) {
    // A scalar that is not built in has no known shape, so its literal may be a list or object
    // with variables inside, and these need the variable map.
    return ValueFromAst(literal, *variables);
  } else {
    return ValueFromAst(literal);
  }
  if (!fits) return std::nullopt;
  return ValueFromAst(literal);
}

// Looks only at the node itself; a list that merely contains a variable without a value is not
// missing and is dealt with item by item.
bool MissingVariable(const ast::Value& literal, const ValueObject* variables) {
  return literal.kind == ast::ValueKind::kVariable &&
         (variables == nullptr || !variables->Contains(literal.text));
}

// After a failure Coerce returns null in place of the value and goes on, so the result is usable
// only if the sink received nothing. path_ names the current spot in the input: each push is
// undone right after the nested call, which keeps the path right for the siblings that follow.
class JsonCoercer {
 public:
  explicit JsonCoercer(const InputErrorSink& sink) : sink_(sink) {}

  Value Coerce(const Value& value, TypeRef type) {
    if (type.IsNonNull()) {
      // Takes off the non-null wrapper and starts over, so the code below sees only nullable types
      // and can let null through.
      if (!value.is_null()) return Coerce(value, type.OfType());
      Fail(value, "Expected non-nullable type " + Quote(type.ToString()) + " not to be null.");
      return Value();
    }
    if (value.is_null()) return Value();
    if (type.IsList()) {
      // A single value stands for a list of one, once per list level: 5 for [[Int]] becomes [[5]].
      // No index joins the path, since the client sent none.
      if (value.kind() != Value::Kind::kList) return Value::List({Coerce(value, type.OfType())});
      ValueList items;
      items.reserve(value.list().size());
      for (size_t i = 0; i < value.list().size(); ++i) {
        path_.emplace_back(static_cast<int64_t>(i));
        items.push_back(Coerce(value.list()[i], type.OfType()));
        path_.pop_back();
      }
      return Value::List(std::move(items));
    }
    const Type& named = *type.named();
    if (named.kind == TypeKind::kInputObject) return CoerceObject(value, named);
    if (named.kind == TypeKind::kEnum) return CoerceEnum(value, named);
    return CoerceScalar(value, named);
  }

 private:
  void Fail(const Value& found, const std::string& why) { sink_(path_, found, why); }

  Value CoerceObject(const Value& value, const Type& type) {
    if (value.kind() != Value::Kind::kObject) {
      Fail(value, "Expected type " + Quote(type.name) + " to be an object.");
      return Value();
    }
    const ValueObject& given = value.object();
    // Objects from JSON can be large; find their members through an index.
    std::unordered_map<std::string_view, const Value*> members;
    members.reserve(given.size());
    // The keys and pointers refer into value, which outlives this index. If a key occurs twice,
    // the later member replaces the earlier.
    for (const auto& [key, item] : given) members[key] = &item;
    ValueObject out;
    for (const auto& field : type.input_fields) {
      auto it = members.find(field.name);
      // A missing field takes its default or, if optional, stays out of the result rather than
      // becoming null.
      if (it == members.end()) {
        if (auto fallback = CoercedDefault(field)) {
          out.Append(std::string(field.name), std::move(*fallback));
        } else if (field.type.IsNonNull()) {
          Fail(value, "Field " + Quote(field.name) + " of required type " + Quote(field.type.ToString()) +
                          " was not provided.");
        }
        continue;
      }
      path_.emplace_back(std::string(field.name));
      out.Append(std::string(field.name), Coerce(*it->second, field.type));
      path_.pop_back();
    }
    // Coercion above went through the defined fields and cannot notice extra keys, so a second
    // pass over the input reports them.
    for (const auto& [key, item] : given) {
      // Clients that echo a result back send its __typename along; it means nothing here.
      if (key == "__typename" || type.FindInputField(key) != nullptr) continue;
      std::vector<std::string_view> names;
      for (const auto& field : type.input_fields) names.push_back(field.name);
      Fail(value, "Field " + Quote(key) + " is not defined by type " + Quote(type.name) + "." +
                      DidYouMean(SuggestionList(key, names)));
    }
    if (type.is_one_of) {
      // The count is taken from out, so __typename and undefined keys do not count towards the one
      // allowed, while a field filled from its default does.
      if (out.size() != 1) {
        Fail(value, "Exactly one key must be specified for OneOf type " + Quote(type.name) + ".");
      } else if (out.begin()->second.is_null()) {
        path_.emplace_back(out.begin()->first);
        Fail(out.begin()->second, "Field " + Quote(out.begin()->first) + " must be non-null.");
        path_.pop_back();
      }
    }
    return Value::Object(std::move(out));
  }

  Value CoerceEnum(const Value& value, const Type& type) {
    // Inspect supplies the text here because the value may be of a kind that has no text of its
    // own, such as a list.
    if (value.kind() != Value::Kind::kString && value.kind() != Value::Kind::kEnum) {
      const std::string shown = Inspect(value);
      Fail(value, "Enum " + Quote(type.name) + " cannot represent non-string value: " + shown + "." +
                      EnumHint(type, shown));
      return Value();
    }
    if (type.FindEnumValue(value.text()) == nullptr) {
      Fail(value, "Value " + Quote(value.text()) + " does not exist in " + Quote(type.name) + " enum." +
                      EnumHint(type, value.text()));
      return Value();
    }
    return Value::Enum(value.text());
  }

  Value CoerceScalar(const Value& value, const Type& type) {
    const Value::Kind kind = value.kind();
    if (IsBuiltInScalar(type, "Int")) {
      if (!value.is_number()) return Reject(value, "Int cannot represent non-integer value: ");
      const std::optional<double> number = value.ToDouble();
      // Truncation exposes a fraction: 1.5 becomes 1 and is refused, while 100.0 is unchanged and
      // passes.
      if (!number || std::trunc(*number) != *number)
        return Reject(value, "Int cannot represent non-integer value: ");
      // Both limits are exact as doubles, so 2147483647 passes and 2147483648 does not. This must
      // come before the cast below, which then always fits int64_t.
      if (*number < -2147483648.0 || *number > 2147483647.0)
        return Reject(value, "Int cannot represent non 32-bit signed integer value: ");
      // 1.0 and 1e2 are integers too; they travel on in plain form.
      if (kind == Value::Kind::kFloat) return Value::Int(static_cast<int64_t>(*number));
      return value;
    }
    if (IsBuiltInScalar(type, "Float")) {
      if (!value.is_number() || !value.ToDouble())
        return Reject(value, "Float cannot represent non numeric value: ");
      return value;
    }
    if (IsBuiltInScalar(type, "String")) {
      // A number is taken as its text, so a client that sends 12 for a String gets "12".
      if (kind != Value::Kind::kString && !value.is_number())
        return Reject(value, "String cannot represent a non string value: ");
      return value;
    }
    if (IsBuiltInScalar(type, "Boolean")) {
      if (kind != Value::Kind::kBoolean)
        return Reject(value, "Boolean cannot represent a non boolean value: ");
      return value;
    }
    if (IsBuiltInScalar(type, "ID")) {
      if (kind != Value::Kind::kString && !value.is_number())
        return Reject(value, "ID cannot represent value: ");
      return value;
    }
    // Scalars that are not built in pass unchanged, as nothing here knows their rules.
    return value;
  }

  // Returns null so that a caller can report and leave in one statement.
  Value Reject(const Value& value, std::string_view why) {
    Fail(value, std::string(why) + Inspect(value));
    return Value();
  }

  // Held by reference, so a coercer must not outlive its sink; CoerceJson uses one for a single
  // call.
  const InputErrorSink& sink_;
  InputPath path_;
};

}  // namespace

std::string Inspect(const Value& value) {
  std::string out;
  AppendInspect(out, value, 0);
  return out;
}

// An empty result means the literal does not fit, whereas a Value holding null is a valid null.
// Callers must keep the two apart.
std::optional<Value> CoerceLiteral(const ast::Value& literal, TypeRef type, const ValueObject* variables) {
  if (literal.kind == ast::ValueKind::kVariable) {
    const Value* found = variables != nullptr ? variables->Find(literal.text) : nullptr;
    if (found == nullptr || (found->is_null() && type.IsNonNull())) return std::nullopt;
    // The variable's value is handed on without another check against type, which relies on
    // variables having been coerced already.
    return *found;
  }
  if (type.IsNonNull()) {
    if (literal.kind == ast::ValueKind::kNull) return std::nullopt;
    return CoerceLiteral(literal, type.OfType(), variables);
  }
  if (literal.kind == ast::ValueKind::kNull) return Value();
  if (type.IsList()) {
    const TypeRef item_type = type.OfType();
    if (literal.kind != ast::ValueKind::kList) {
      auto item = CoerceLiteral(literal, item_type, variables);
      if (!item) return std::nullopt;
      return Value::List({std::move(*item)});
    }
    ValueList items;
    items.reserve(literal.items.size());
    for (const auto* node : literal.items) {
      // In a list a missing variable becomes null so that later items keep their positions: [1,
      // $x, 3] without $x gives [1, null, 3]. With Int! items the whole list is refused.
      if (MissingVariable(*node, variables)) {
        if (item_type.IsNonNull()) return std::nullopt;
        items.emplace_back();
        continue;
      }
      auto item = CoerceLiteral(*node, item_type, variables);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return Value::List(std::move(items));
  }
  const Type* named = type.named();
  if (named == nullptr) return std::nullopt;
  if (named->kind == TypeKind::kInputObject) {
    if (literal.kind != ast::ValueKind::kObject) return std::nullopt;
    ValueObject out;
    for (const auto& field : named->input_fields) {
      const ast::Value* node = nullptr;
      for (const auto& given : literal.fields) {
        // There is no break, so the last of several fields with the same name wins.
        if (given.name.value == field.name) node = given.value;
      }
      // A field given a variable without a value is treated as not given, so its default still
      // applies, unlike a list item.
      if (node == nullptr || MissingVariable(*node, variables)) {
        if (auto fallback = CoercedDefault(field)) {
          out.Append(std::string(field.name), std::move(*fallback));
        } else if (field.type.IsNonNull()) {
          return std::nullopt;
        }
        continue;
      }
      auto value = CoerceLiteral(*node, field.type, variables);
      if (!value) return std::nullopt;
      out.Append(std::string(field.name), std::move(*value));
    }
    // The size test comes first because begin() may be dereferenced only when out has an entry.
    if (named->is_one_of && (out.size() != 1 || out.begin()->second.is_null())) return std::nullopt;
    return Value::Object(std::move(out));
  }
  return LeafLiteral(literal, *named, variables);
}

// Defaults get no variables, so one that uses a variable does not coerce. Going through
// CoerceLiteral also fills nested defaults: {} for an object whose field limit defaults to 10
// gives {limit: 10}. The result is empty both without a default and when it does not fit the type,
// and callers treat the two alike.
std::optional<Value> CoercedDefault(const InputValue& input) {
  if (input.default_literal == nullptr) return std::nullopt;
  return CoerceLiteral(*input.default_literal, input.type, nullptr);
}

Value CoerceJson(const Value& value, TypeRef type, const InputErrorSink& sink) {
  return JsonCoercer(sink).Coerce(value, type);
}

}  // namespace platform::graphql::coercion
