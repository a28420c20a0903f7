#pragma once
// Input coercion shared by variables and arguments: literals and JSON values against input types.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql::coercion {

// A value as it appears in error messages: strings quoted, objects as { a: 1 }, nesting beyond two levels and
// lists beyond ten items shortened the way the reference implementation shortens them. Very long strings and
// objects with many fields are shortened too, so one large value cannot swell every message about it.
[[nodiscard]] std::string Inspect(const Value& value);

// The literal coerced to type, variables taken from the coerced variables (none: every variable is missing).
// None when it does not fit, or when a variable it needs has no value. Scalars keep the literal's form (an
// Int literal stays an Int with its text), enum values become Enum, input objects get their field defaults.
[[nodiscard]] std::optional<Value> CoerceLiteral(const ast::Value& literal, TypeRef type,
                                                 const ValueObject* variables);

// The default of an argument or input field coerced to its type; none without a default.
[[nodiscard]] std::optional<Value> CoercedDefault(const InputValue& input);

// A path inside a variable's value: keys and list indices.
using InputPath = std::vector<PathSegment>;
// Called for every problem found: where, the value found there, and why.
using InputErrorSink = std::function<void(const InputPath& path, const Value& found, const std::string& why)>;

// A JSON value coerced to type, problems reported to sink (the result is then meaningless). JSON numbers keep
// their text; an ID or String takes any JSON number; "__typename" keys of input objects are dropped.
[[nodiscard]] Value CoerceJson(const Value& value, TypeRef type, const InputErrorSink& sink);

}  // namespace platform::graphql::coercion
