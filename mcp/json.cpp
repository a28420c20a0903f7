/*
 * Turns posted text into JSON values and JSON values back into text. ReadJsonValue replaces
 * invalid bytes and then parses, leaving repeated members in place. AnyValue is a separate later
 * step that checks numbers and merges repeats, and ReadAny and ReadTable apply it when they fill a
 * field. WriteJsonValue settles repeats itself, so it can also take values that did not pass
 * through AnyValue.
 */
#include "mcp/json.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/json_writer.hpp"
#include "platform/graphql/language/utf8.hpp"
#include "platform/graphql/input_value/json.hpp"

namespace mcp {
namespace {

using platform::graphql::Value;
using platform::graphql::ValueList;
using platform::graphql::ValueObject;

// The reader takes bytes that are not UTF-8 the way a lenient decoder does: each such byte stands for
// U+FFFD, so a text carrying one still reads. Empty when the text is valid as it is.
std::optional<std::string> ReplaceInvalidUtf8(std::string_view text) {
  std::optional<std::string> out;
  // End of the input already carried over to out. For the bytes 'a', 0xFF, 'b', the bad byte at 1
  // appends "a" and U+FFFD and sets this to 2, and the final append adds "b".
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    auto cp = platform::graphql::utf8::Decode(text, i);
    // A properly encoded U+FFFD decodes to the same value but is three bytes long, so the length
    // of 1 is what marks a bad byte.
    if (cp.value == platform::graphql::utf8::kReplacement && cp.length == 1) {
      if (!out) out.emplace();
      out->append(text.substr(copied, i - copied));
      out->append("\xEF\xBF\xBD");
      copied = i + 1;
    }
    i += cp.length;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

platform::Result<JsonValue> ReadJsonValue(std::string_view text) {
  static constexpr platform::graphql::JsonReadOptions kWire{
      .keep_repeated_members = true, .allow_trailing_text = true, .integers_as_values = true};
  // Kept in a named variable because the view handed to the parser points into it.
  const std::optional<std::string> replaced = ReplaceInvalidUtf8(text);
  return platform::graphql::ReadJson(replaced ? std::string_view(*replaced) : text, kWire);
}

std::optional<JsonValue> AnyValue(const JsonValue& value) {
  switch (value.kind()) {
    case Value::Kind::kInt:
    case Value::Kind::kFloat:
      // The double serves as a check alone; the value returned still holds its number as read.
      // 1e999 fails here.
      if (!value.ToDouble()) return std::nullopt;
      return value;
    case Value::Kind::kList: {
      ValueList items;
      items.reserve(value.list().size());
      for (const Value& item : value.list()) {
        auto any = AnyValue(item);
        if (!any) return std::nullopt;
        items.push_back(std::move(*any));
      }
      return Value::List(std::move(items));
    }
    case Value::Kind::kObject: {
      ValueObject merged;
      // Maps a key to its index in members. For {"a":1,"b":2,"a":3} the second "a" finds index 0
      // and overwrites it, giving a:3, b:2.
      std::unordered_map<std::string_view, std::size_t> place;
      std::vector<std::pair<const std::string*, Value>> members;
      for (const auto& [key, item] : value.object()) {
        // Checked before the merge, so a number that does not fit fails the object even if a later
        // repeat would replace it.
        auto any = AnyValue(item);
        if (!any) return std::nullopt;
        auto [at, fresh] = place.emplace(key, members.size());
        if (fresh) {
          members.emplace_back(&key, std::move(*any));
        } else {
          members[at->second].second = std::move(*any);
        }
      }
      for (auto& [key, item] : members) merged.Append(*key, std::move(item));
      return Value::Object(std::move(merged));
    }
    default:
      return value;
  }
}

void WriteJsonValue(platform::JsonWriter& w, const JsonValue& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      w.Null();
      return;
    case Value::Kind::kBoolean:
      w.Bool(value.boolean());
      return;
    case Value::Kind::kInt:
    case Value::Kind::kFloat:
      // Equal numbers come out alike, 1.0 the same as 1. The fallback to 0 is for a number that
      // does not fit a double, which AnyValue would have refused.
      w.Double(value.ToDouble().value_or(0));
      return;
    case Value::Kind::kString:
    case Value::Kind::kEnum:
      w.String(value.text());
      return;
    case Value::Kind::kList:
      w.BeginArray();
      for (const Value& item : value.list()) WriteJsonValue(w, item);
      w.EndArray();
      return;
    case Value::Kind::kObject: {
      // Of repeated keys the last value counts, as when the object was read into a table.
      std::vector<const ValueObject::Entry*> entries;
      entries.reserve(value.object().size());
      for (const auto& entry : value.object()) entries.push_back(&entry);
      // The sort must be stable: b:1, a:2, b:3 becomes a:2, b:1, b:3, so the last of each run of
      // equal keys is the last one sent, and the loop below skips the others.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      w.BeginObject();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1]->first == entries[i]->first) continue;
        w.Key(entries[i]->first);
        WriteJsonValue(w, entries[i]->second);
      }
      w.EndObject();
      return;
    }
  }
}

// On failure the field is left untouched, since it is assigned after the check has passed.
bool ReadAny(const JsonValue& value, std::optional<JsonValue>& field) {
  if (value.is_null()) return true;
  auto any = AnyValue(value);
  if (!any) return false;
  field = std::move(*any);
  return true;
}

bool ReadTable(const JsonValue& value, std::optional<JsonObject>& field) {
  if (value.is_null()) return true;
  // AnyValue accepts every kind, so the kind is tested first; object() below relies on it.
  if (value.kind() != Value::Kind::kObject) return false;
  auto any = AnyValue(value);
  if (!any) return false;
  field = std::move(any->object());
  return true;
}

}  // namespace mcp
