#pragma once
// The raw argument map of a field or directive, as the argument decoders expect it.
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

class Schema;
struct Field;
struct DirectiveDefinition;

// Argument name → value, in the order of the definition: literals as written (an Int literal stays an Int
// with its text, an enum an Enum), variables replaced by their coerced values (JSON numbers keep their text),
// defaults applied (also of input object fields), a single value for a list wrapped in a list. An argument
// neither given nor defaulted, or given a variable without a value, is left out. variables are the coerced
// variables of the operation. Errors are those validation would have caught, and a null that reaches a
// non-null argument through a variable.
[[nodiscard]] Outcome<ValueObject> ArgumentValues(const Schema& schema, const Field& field_def,
                                                  const ast::Field& field, const ValueObject& variables);
[[nodiscard]] Outcome<ValueObject> DirectiveArgumentValues(const Schema& schema,
                                                           const DirectiveDefinition& directive_def,
                                                           const ast::Directive& directive,
                                                           const ValueObject& variables);

}  // namespace platform::graphql
