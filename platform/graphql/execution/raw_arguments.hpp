#pragma once
// The raw arguments of a collected field, as argument decoders expect them.
#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// The field's argument values evaluated against its schema definition with the operation's variables
// (literals as written, variables replaced, defaults applied; see ArgumentValues); an empty map when the
// field has no definition.
[[nodiscard]] Outcome<ValueObject> RawArguments(const OperationContext& op, const CollectedField& field);

}  // namespace platform::graphql
