/*
 * Works through the object's members, not the table, so a field that no member names is left
 * untouched. ReadRecord settles null and wrong kinds before ReadFields sees the object. A failed
 * read leaves the fields stored before it changed, so a record is whole only when the result is
 * true.
 */
#include "platform/graphql/input_value/members.hpp"

#include "platform/core/json_members.hpp"

namespace platform::graphql {

bool ReadFields(const ValueObject& object, std::initializer_list<RecordField> fields) {
  for (const auto& [name, member] : object) {
    const RecordField* field =
        FindName(fields.begin(), fields.end(), name, [](const RecordField* at) { return at->key; });
    if (field != fields.end() && !field->read(member)) return false;
  }
  return true;
}

bool ReadRecord(const Value& value, std::initializer_list<RecordField> fields) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kObject) return false;
  return ReadFields(value.object(), fields);
}

bool ReadText(const Value& value, std::string& field) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kString) return false;
  field = value.text();
  return true;
}

bool ReadFlag(const Value& value, bool& field) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kBoolean) return false;
  field = value.boolean();
  return true;
}

}  // namespace platform::graphql
