#pragma once
// Literal values of a document as runtime values.
#include <functional>
#include <optional>
#include <string_view>

#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// The value of a variable, or null when it has none.
using VariableLookup = std::function<const Value*(std::string_view name)>;

// Without regard to a type. A variable takes its value from variables; one without a value is absent:
// the result is none at the top, the member is left out of an object, and a list element becomes null.
// Without variables every variable is absent.
[[nodiscard]] std::optional<Value> ValueFromAst(const ast::Value& node, const VariableLookup& variables = {});
[[nodiscard]] std::optional<Value> ValueFromAst(const ast::Value& node, const ValueObject& variables);

}  // namespace platform::graphql
