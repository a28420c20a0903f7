/*
 * Turns the JSON variables of a request into coerced values. It walks the operation's definitions
 * rather than the object sent, so members that no definition names are ignored without an error.
 * For each definition the type is checked first, then absence, then null, and only then is the
 * value itself coerced. Problems from all variables gather in one list, and a single one is enough
 * to withhold every coerced value.
 */
#include "platform/graphql/coercion/variables.hpp"

#include <unordered_map>

#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/coercion/coerce.hpp"

namespace platform::graphql {
namespace {

constexpr size_t kMaxErrors = 50;

// Variable "o" with the segments "points", 0 and "x" gives "o.points[0].x".
std::string PathText(std::string_view variable, const coercion::InputPath& path) {
  std::string out(variable);
  for (const auto& segment : path) {
    if (const auto* key = std::get_if<std::string>(&segment)) {
      out += "." + *key;
    } else {
      out += "[" + std::to_string(std::get<int64_t>(segment)) + "]";
    }
  }
  return out;
}

}  // namespace

Outcome<ValueObject> CoerceVariableValues(const Schema& schema, const ast::OperationDefinition& operation,
                                          const Value* variables) {
  if (variables != nullptr && !variables->is_null() && variables->kind() != Value::Kind::kObject) {
    return GraphQLError(
        "Variables must be provided as an Object where each property is a variable value. Perhaps look to "
        "see if an "
        "unparsed JSON string was provided.");
  }
  // A request may carry many members; look them up through an index.
  std::unordered_map<std::string_view, const Value*> given;
  if (variables != nullptr && !variables->is_null()) {
    // The index holds views and pointers into the caller's object, not copies; a repeated name
    // keeps its last value.
    for (const auto& [name, value] : variables->object()) given[name] = &value;
  }

  std::vector<GraphQLError> errors;
  bool aborted = false;
  // The 51st problem adds the limit message instead of its own and later ones are dropped, so the
  // list stops at 51 entries.
  auto fail = [&](std::string message, const ast::Location& where) {
    if (aborted) return;
    if (errors.size() >= kMaxErrors) {
      errors.emplace_back("Too many errors processing variables, error limit reached. Execution aborted.");
      aborted = true;
      return;
    }
    errors.emplace_back(std::move(message), std::vector<SourceLocation>{where.position()});
  };

  ValueObject coerced;
  for (const auto& definition : operation.variables) {
    if (aborted) break;
    const std::string name(definition.variable.value);
    const TypeRef type = schema.Resolve(*definition.type);
    const std::string type_text = Print(*definition.type);
    if (type.named() == nullptr || !type.named()->IsInput()) {
      fail("Variable \"$" + name + "\" expected value of type \"" + type_text +
               "\" which cannot be used as an input type.",
           definition.type->loc);
      continue;
    }
    auto it = given.find(name);
    if (it == given.end()) {
      // The default is tried before the non-null check, so "Int! = 3" may be left out. A nullable
      // variable without a default gets no entry, which differs from null.
      if (definition.default_value != nullptr) {
        if (auto fallback = coercion::CoerceLiteral(*definition.default_value, type, nullptr))
          coerced.Set(name, std::move(*fallback));
      } else if (type.IsNonNull()) {
        fail("Variable \"$" + name + "\" of required type \"" + type_text + "\" was not provided.",
             definition.loc);
      }
      continue;
    }
    const Value& value = *it->second;
    if (value.is_null() && type.IsNonNull()) {
      fail("Variable \"$" + name + "\" of non-null type \"" + type_text + "\" must not be null.",
           definition.loc);
      continue;
    }
    // A changed count shows that the sink was called, in which case the result must not be stored.
    const size_t errors_before = errors.size();
    Value result = coercion::CoerceJson(
        value, type, [&](const coercion::InputPath& path, const Value& found, const std::string& why) {
          std::string message = "Variable \"$" + name + "\" got invalid value " + coercion::Inspect(found);
          if (!path.empty()) message += " at \"" + PathText(name, path) + "\"";
          fail(message + "; " + why, definition.loc);
        });
    if (errors.size() == errors_before) coerced.Set(name, std::move(result));
  }
  if (!errors.empty()) return errors;
  return coerced;
}

}  // namespace platform::graphql
