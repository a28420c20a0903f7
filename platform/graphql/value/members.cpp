/*
 * Readers for a text and a boolean member that write the caller's field only on a matching kind,
 * so a failed read leaves it unchanged.
 */
#include "platform/graphql/value/members.hpp"

namespace platform::graphql {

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
