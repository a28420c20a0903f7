#pragma once
// Text coercion of raw input values (arguments and input fields as the runtime delivers them), for the
// decoders of ID and String values.
#include <string>

#include "platform/core/result.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// A text as it is; an Int literal as its decimal digits; a number from JSON as the text that was sent; a
// Float literal in fixed notation with six decimals (4.5 → "4.500000"); a Boolean as "true" or "false";
// null as "null". A list or an object fails with "List is not a string" or "Object is not a string".
[[nodiscard]] Result<std::string> CoerceToID(const Value& value);
// As CoerceToID, except that a Float literal takes the shortest fixed notation that reads back the same
// (4.5 → "4.5", 4.0 → "4") and null gives the empty text.
[[nodiscard]] Result<std::string> CoerceToString(const Value& value);

}  // namespace platform::graphql
