#pragma once
// The standard introspection of a schema: the root fields __schema and __type, answered from the operation's
// schema object through the same field resolution as every other field (field contexts, error paths,
// recovery), with the current surface: descriptions, specifiedByURL, isOneOf, isRepeatable, and the
// includeDeprecated arguments. Fields named with a leading "__" are left out of a type's fields.
#include "platform/core/context.hpp"
#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/execution/response_value.hpp"

namespace platform::graphql {

// The value of a root field named "__schema" or "__type" (any other name is a fault), resolved under ctx with
// a field context of its own. When the operation has introspection switched off, the field is null with the
// error "introspection disabled".
[[nodiscard]] ResponseValue Introspect(const Context& ctx, const OperationContext& op,
                                       const CollectedField& field);

}  // namespace platform::graphql
