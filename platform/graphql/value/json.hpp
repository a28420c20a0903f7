#pragma once
// JSON text to and from Value, keeping the text of every number as it was sent.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"
#include "platform/graphql/value/value.hpp"

namespace platform::graphql {

// Arrays and objects nested deeper than this are refused.
inline constexpr size_t kMaxJsonDepth = 512;

// Any JSON text (object, array or scalar). A repeated object key keeps its first place and its last value.
[[nodiscard]] Result<Value> ReadJson(std::string_view text);

// Compact JSON. Enum values are written as strings; numbers as their text. Strings escape only the
// quote, the backslash and characters below 0x20; other bytes are copied.
void AppendJson(std::string& out, const Value& value);
[[nodiscard]] std::string ToJson(const Value& value);
// A JSON string literal of text, with the escapes of AppendJson.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace platform::graphql
