#pragma once
// JSON as the agent reads and writes it. Objects keep their member order, so records are written in
// the order of their fields; reading follows the wire's rules: member names match without regard to
// letter case (an exact match first), null leaves a field empty, and a member of the wrong type makes
// the whole decoding fail.
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "kuv_agent/result.hpp"

namespace kuv_agent {

using Json = nlohmann::ordered_json;

// Compact text; "<", ">", "&", U+2028 and U+2029 escaped, invalid UTF-8 written as U+FFFD.
std::string WriteJson(const Json& value);

// One JSON text, nothing after it.
Result<Json> ParseJson(std::string_view text);

// The text of a JSON library exception without its tag.
std::string JsonErrorText(const std::exception& e);

// The member for key by the wire's rule (the exact name, else the first equal but for ASCII case), or
// null when the object has none (or value is no object).
const Json* FindMember(const Json& object, std::string_view key);
// The same, and null also for a member that holds JSON null.
const Json* PresentMember(const Json& object, std::string_view key);

// "cannot read <JSON type> as <what>": a value that is not the record or list the reader wants.
Error CannotRead(const Json& value, std::string_view what);
// A record reads from an object; null gives the empty record. Anything else fails with CannotRead.
Result<void> ExpectObject(const Json& value, std::string_view what);

// Typed reads of one member of an object. Absent or null members leave out unchanged.
Result<void> ReadString(const Json& object, std::string_view key, std::string& out);
Result<void> ReadBool(const Json& object, std::string_view key, bool& out);
Result<void> ReadInt64(const Json& object, std::string_view key, std::int64_t& out);
Result<void> ReadStringList(const Json& object, std::string_view key, std::vector<std::string>& out);
// A list member: none when absent or null.
Result<const Json*> ListMember(const Json& object, std::string_view key);

// The JSON type's name as the errors print it ("string", "number", "object" ...).
std::string_view TypeName(const Json& value);

}  // namespace kuv_agent
