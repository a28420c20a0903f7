/*
 * Turns text into JSON values and back, and reads typed members out of a parsed object for the
 * record decoders. The typed readers look a member up through PresentMember, which builds on
 * FindMember, and check its type before they write to the caller's variable. That variable
 * therefore keeps its earlier value when the member is absent, null or of the wrong type. Type
 * failures come back as Result errors that name the member and both types. Pointers handed out
 * point into the caller's value and last only while it lives unchanged.
 */
#include "kuv_agent/json.hpp"

#include <limits>

#include "platform/core/escape.hpp"
#include "platform/core/json_members.hpp"

namespace kuv_agent {
namespace {

Error WrongType(std::string_view key, std::string_view want, const Json& got) {
  return Error("cannot read member \"" + std::string(key) + "\": expected " + std::string(want) + ", got " +
               std::string(TypeName(got)));
}

}  // namespace

std::string_view TypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    default:
      return "value";
  }
}

std::string WriteJson(const Json& value) {
  const std::string raw = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size());
  platform::AppendEscaped(out, raw, platform::escapes::kWrittenJsonForWeb);
  return out;
}

Result<Json> ParseJson(std::string_view text) {
  try {
    // The parse must use up the whole range, so empty text is an error, and so is a valid object
    // followed by a stray word.
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    return Error(JsonErrorText(e));
  }
}

std::string JsonErrorText(const std::exception& e) {
  // Drop the library's "[json.exception.parse_error.101] " tag.
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    std::size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

const Json* FindMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = platform::FindName(object.begin(), object.end(), key,
                                     [](auto at) -> const std::string& { return at.key(); });
  return it == object.end() ? nullptr : &*it;
}

const Json* PresentMember(const Json& object, std::string_view key) {
  const Json* member = FindMember(object, key);
  return member == nullptr || member->is_null() ? nullptr : member;
}

Error CannotRead(const Json& value, std::string_view what) {
  return Error("cannot read " + std::string(TypeName(value)) + " as " + std::string(what));
}

Result<void> ExpectObject(const Json& value, std::string_view what) {
  if (value.is_object() || value.is_null()) return Ok();
  return CannotRead(value, what);
}

Result<void> ReadString(const Json& object, std::string_view key, std::string& out) {
  const Json* member = PresentMember(object, key);
  if (member == nullptr) return Ok();
  if (!member->is_string()) return WrongType(key, "string", *member);
  out = member->get<std::string>();
  return Ok();
}

Result<void> ReadBool(const Json& object, std::string_view key, bool& out) {
  const Json* member = PresentMember(object, key);
  if (member == nullptr) return Ok();
  if (!member->is_boolean()) return WrongType(key, "bool", *member);
  out = member->get<bool>();
  return Ok();
}

Result<void> ReadInt64(const Json& object, std::string_view key, std::int64_t& out) {
  const Json* member = PresentMember(object, key);
  if (member == nullptr) return Ok();
  // The library's is_number_integer is true for unsigned values too, and its parser stores
  // non-negative integers as unsigned. So -32603 is read here and 5 in the next branch, where
  // 9223372036854775808, one above the int64 maximum, is refused. Floats are refused as well, even
  // 1.0.
  if (member->is_number_integer() && !member->is_number_unsigned()) {
    out = member->get<std::int64_t>();
    return Ok();
  }
  if (member->is_number_unsigned() &&
      member->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(member->get<std::uint64_t>());
    return Ok();
  }
  return WrongType(key, "integer", *member);
}

Result<const Json*> ListMember(const Json& object, std::string_view key) {
  const Json* member = PresentMember(object, key);
  if (member != nullptr && !member->is_array()) return WrongType(key, "array", *member);
  return member;
}

Result<void> ReadStringList(const Json& object, std::string_view key, std::vector<std::string>& out) {
  Result<const Json*> list = ListMember(object, key);
  if (!list) return list.error();
  const Json* member = *list;
  if (member == nullptr) return Ok();
  // Items collect in a local list, so a bad one leaves out untouched: ["a",1] fails at the 1 and
  // reports the type of the whole member, array. Success replaces the earlier contents, and an
  // empty array clears them.
  std::vector<std::string> items;
  for (const Json& item : *member) {
    if (!item.is_string()) return WrongType(key, "array of strings", *member);
    items.push_back(item.get<std::string>());
  }
  out = std::move(items);
  return Ok();
}

}  // namespace kuv_agent
