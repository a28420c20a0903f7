#pragma once
// The JSON rules of the endpoint's wire: reading a posted body and the params of a method, and writing
// values of any type back. A value is the GraphQL runtime's input value, so tool arguments reach the
// tools as they are.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"
#include "platform/graphql/input_value/members.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform {
class JsonWriter;
}

namespace mcp {

using JsonValue = platform::graphql::Value;
using JsonObject = platform::graphql::ValueObject;

// The first JSON value of text; whatever follows it is not read. Objects keep every member in the order
// sent, repeats included. A byte that is not valid UTF-8 reads as U+FFFD. Numbers keep their text, but
// for an integer -0, which reads as 0.
[[nodiscard]] platform::Result<JsonValue> ReadJsonValue(std::string_view text);

// A value as a member of "any JSON type" holds it: at every level a repeated key keeps its first place
// and its last value. None when a number does not fit a double.
[[nodiscard]] std::optional<JsonValue> AnyValue(const JsonValue& value);

// Numbers in the shortest form that reads back as the same double, object members in ascending key
// order, texts escaped for the event stream.
void WriteJsonValue(platform::JsonWriter& w, const JsonValue& value);

using platform::graphql::ReadFlag;
using platform::graphql::ReadRecord;
using platform::graphql::ReadText;

// Field readers for members of any JSON type: null leaves the field as it is; a number that does not fit
// a double fails, and so does anything but an object for a table.
[[nodiscard]] bool ReadAny(const JsonValue& value, std::optional<JsonValue>& field);
[[nodiscard]] bool ReadTable(const JsonValue& value, std::optional<JsonObject>& field);

}  // namespace mcp
