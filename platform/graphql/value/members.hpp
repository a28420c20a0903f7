#pragma once
// JSON objects read into records: the member rule of platform/core/json_members.hpp over Values, and the
// field readers that go with it. Null leaves a field as it is; a value of another JSON type fails the
// record.
#include <span>
#include <string>
#include <string_view>

#include "platform/core/json_members.hpp"
#include "platform/graphql/value/value.hpp"

namespace platform::graphql {

// Calls read(index, member) for each member of an object that names keys[index], in the order sent;
// false at the first read that fails. Null leaves the record as it is; anything else but an object fails.
template <class Read>
[[nodiscard]] bool ReadRecord(const Value& value, std::span<const std::string_view> keys, Read&& read) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kObject) return false;
  return ReadMembers(value.object(), keys, read);
}

[[nodiscard]] bool ReadText(const Value& value, std::string& field);
[[nodiscard]] bool ReadFlag(const Value& value, bool& field);

}  // namespace platform::graphql
