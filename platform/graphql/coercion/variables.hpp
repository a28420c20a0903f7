#pragma once
// Variables of a request coerced against the variable definitions of the operation, before it runs.
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

class Schema;
class TypeRef;

// The coerced variables: one entry per definition that has a value (given, or its default; a nullable
// variable given null holds null), in definition order. Numbers keep the text that was sent; an ID or String
// variable also takes a JSON number, as its text; `__typename` in an input object is dropped. variables is
// the request's "variables" member: null pointer or a JSON null when none was sent, else it must be an
// object. Errors (each at its variable definition) read `Variable "$x" got invalid value ...`.
[[nodiscard]] Outcome<ValueObject> CoerceVariableValues(const Schema& schema,
                                                        const ast::OperationDefinition& operation,
                                                        const Value* variables);

}  // namespace platform::graphql
