#pragma once
// The JSON rules of the endpoint's wire: reading a posted body and the params of a method, and writing
// values of any type back. A value is the GraphQL runtime's input value, so tool arguments reach the
// tools as they are.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"
#include "platform/graphql/value/value.hpp"

namespace platform {
class JsonWriter;
}

namespace mcp {

using JsonValue = platform::graphql::Value;
using JsonObject = platform::graphql::ValueObject;

inline constexpr std::size_t kMaxJsonNesting = 512;

// The first JSON value of text; whatever follows it is not read. Objects keep every member in the order
// sent, repeats included. A byte that is not valid UTF-8 reads as U+FFFD. Numbers keep their text.
[[nodiscard]] platform::Result<JsonValue> ReadJsonValue(std::string_view text);

// A value as a member of "any JSON type" holds it: at every level a repeated key keeps its first place
// and its last value. None when a number does not fit a double.
[[nodiscard]] std::optional<JsonValue> AnyValue(const JsonValue& value);

// Numbers in the shortest form that reads back as the same double, object members in ascending key
// order, texts escaped for the event stream.
void WriteJsonValue(platform::JsonWriter& w, const JsonValue& value);

// Calls read(index, value) for each member of object whose key names keys[index]: the exact key if one
// matches, else one equal without regard to ASCII case. Members go in the order sent, so of repeats the
// last one counts. Stops with false at the first read that fails.
template <class Read>
[[nodiscard]] bool ReadMembers(const JsonObject& object, std::span<const std::string_view> keys, Read read);

// Field readers: null leaves the field as it is; a value of another JSON type fails.
[[nodiscard]] bool ReadText(const JsonValue& value, std::string& field);
[[nodiscard]] bool ReadFlag(const JsonValue& value, bool& field);
[[nodiscard]] bool ReadAny(const JsonValue& value, std::optional<JsonValue>& field);
[[nodiscard]] bool ReadTable(const JsonValue& value, std::optional<JsonObject>& field);

namespace detail {
[[nodiscard]] std::optional<std::size_t> MatchKey(std::string_view key,
                                                  std::span<const std::string_view> keys);
}

template <class Read>
bool ReadMembers(const JsonObject& object, std::span<const std::string_view> keys, Read read) {
  for (const auto& [key, value] : object) {
    if (auto index = detail::MatchKey(key, keys); index && !read(*index, value)) return false;
  }
  return true;
}

}  // namespace mcp
