#pragma once
// JSON text to and from Value. Numbers keep the text they were sent with, so coercion decides what a
// number means, not the reader.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// Arrays and objects nested deeper than this are refused.
inline constexpr size_t kMaxJsonDepth = 512;

struct JsonReadOptions {
  // Of members that share a name, every one stays in the order sent; else the first place and the last
  // value stay, as a table holds them.
  bool keep_repeated_members = false;
  // Text after the first value is not read; else only white space may follow it.
  bool allow_trailing_text = false;
  // An integer's text is that of its value, so -0 reads as 0; else numbers keep the text sent.
  bool integers_as_values = false;
};

// Any JSON text (object, array or scalar). Errors are the parser's own description of what failed.
[[nodiscard]] Result<Value> ReadJson(std::string_view text, const JsonReadOptions& options = {});

namespace detail {
// The two parsers ReadJson is made of, apart for the tests that hold them to the same results: Boost.JSON
// first, none where it refuses the text; then nlohmann, which gives the result and every error's text.
[[nodiscard]] std::optional<Value> ReadJsonByBoost(std::string_view text, const JsonReadOptions& options);
[[nodiscard]] Result<Value> ReadJsonByNlohmann(std::string_view text, const JsonReadOptions& options);
}  // namespace detail

// Compact JSON. Enum values are written as strings; numbers as their text. Strings escape only the
// quote, the backslash and characters below 0x20; other bytes are copied.
void AppendJson(std::string& out, const Value& value);
[[nodiscard]] std::string ToJson(const Value& value);
// A JSON string literal of text, with the escapes of AppendJson.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace platform::graphql
