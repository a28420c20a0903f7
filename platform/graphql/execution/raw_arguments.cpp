/*
 * Evaluates a collected field's arguments against its schema definition, giving an empty object
 * when the definition or the operation's schema is null.
 */
#include "platform/graphql/execution/raw_arguments.hpp"

#include "platform/graphql/coercion/argument_values.hpp"

namespace platform::graphql {

Outcome<ValueObject> RawArguments(const OperationContext& op, const CollectedField& field) {
  if (field.definition == nullptr || op.schema == nullptr) return ValueObject{};
  return ArgumentValues(*op.schema, *field.definition, *field.field, op.variables);
}

}  // namespace platform::graphql
