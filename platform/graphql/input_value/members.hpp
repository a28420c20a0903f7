#pragma once
// JSON objects read into records through a table of fields, by the member rule of
// platform/core/json_members.hpp: each member, in the order sent, is read by the field its name names
// (the exact key, else the first equal but for ASCII case), so of repeats the last counts; members that
// name no field are passed over, and the first read that fails fails the record. The field readers go
// with it: null leaves a field as it is; a value of another JSON type fails.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// One field of a record: its key and the reader of the member that names it.
struct RecordField {
  std::string_view key;
  std::function<bool(const Value&)> read;
};

// The field read by read(member, field).
template <class T>
[[nodiscard]] RecordField Member(std::string_view key, T& field, bool (*read)(const Value&, T&)) {
  return {key, [&field, read](const Value& member) { return read(member, field); }};
}

// An object's members into their fields; null leaves the record as it is, anything else fails.
[[nodiscard]] bool ReadRecord(const Value& value, std::initializer_list<RecordField> fields);
[[nodiscard]] bool ReadFields(const ValueObject& object, std::initializer_list<RecordField> fields);

[[nodiscard]] bool ReadText(const Value& value, std::string& field);
[[nodiscard]] bool ReadFlag(const Value& value, bool& field);

}  // namespace platform::graphql
