#include "mcp/json.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/json_writer.hpp"
#include "platform/graphql/language/utf8.hpp"

namespace mcp {
namespace {

using platform::graphql::Value;
using platform::graphql::ValueList;
using platform::graphql::ValueObject;

// The reader takes bytes that are not UTF-8 the way a lenient decoder does: each such byte stands for
// U+FFFD, so a text carrying one still reads.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    auto cp = platform::graphql::utf8::Decode(text, i);
    if (cp.value == platform::graphql::utf8::kReplacement && cp.length == 1) {
      out.append(text.substr(copied, i - copied));
      out.append("\xEF\xBF\xBD");
      copied = i + 1;
    }
    i += cp.length;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Add(Value::Null()); }
  bool boolean(bool b) override { return Add(Value::Boolean(b)); }
  bool number_integer(number_integer_t n) override { return Add(Value::JsonNumber(std::to_string(n))); }
  bool number_unsigned(number_unsigned_t n) override { return Add(Value::JsonNumber(std::to_string(n))); }
  bool number_float(number_float_t, const string_t& text) override { return Add(Value::JsonNumber(text)); }
  bool string(string_t& s) override { return Add(Value::String(std::move(s))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(Value::Object()); }
  bool key(string_t& k) override {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Value::List()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

  platform::Result<Value> Finish(bool ok) {
    if (!ok || !root_ || !stack_.empty()) {
      return platform::Error(error_.empty() ? "invalid JSON" : error_);
    }
    return std::move(*root_);
  }

 private:
  bool Open(Value container) {
    if (stack_.size() >= kMaxJsonNesting) {
      error_ = "JSON nesting exceeds " + std::to_string(kMaxJsonNesting) + " levels";
      return false;
    }
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  bool Close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return Add(std::move(done));
  }

  bool Add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& top = stack_.back();
    if (top.kind() == Value::Kind::kList) {
      top.list().push_back(std::move(v));
    } else {
      top.object().Append(std::move(keys_.back()), std::move(v));
    }
    return true;
  }

  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  std::optional<Value> root_;
  std::string error_;
};

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

platform::Result<JsonValue> ReadJsonValue(std::string_view text) {
  const std::string input = ValidUtf8(text);
  Builder builder;
  const bool ok = nlohmann::json::sax_parse(input.begin(), input.end(), &builder,
                                            nlohmann::json::input_format_t::json, /*strict=*/false);
  return builder.Finish(ok);
}

std::optional<JsonValue> AnyValue(const JsonValue& value) {
  switch (value.kind()) {
    case Value::Kind::kInt:
    case Value::Kind::kFloat:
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
      std::unordered_map<std::string_view, std::size_t> place;
      std::vector<std::pair<const std::string*, Value>> members;
      for (const auto& [key, item] : value.object()) {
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

bool ReadText(const JsonValue& value, std::string& field) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kString) return false;
  field = value.text();
  return true;
}

bool ReadFlag(const JsonValue& value, bool& field) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kBoolean) return false;
  field = value.boolean();
  return true;
}

bool ReadAny(const JsonValue& value, std::optional<JsonValue>& field) {
  if (value.is_null()) return true;
  auto any = AnyValue(value);
  if (!any) return false;
  field = std::move(*any);
  return true;
}

bool ReadTable(const JsonValue& value, std::optional<JsonObject>& field) {
  if (value.is_null()) return true;
  if (value.kind() != Value::Kind::kObject) return false;
  auto any = AnyValue(value);
  if (!any) return false;
  field = std::move(any->object());
  return true;
}

namespace detail {

std::optional<std::size_t> MatchKey(std::string_view key, std::span<const std::string_view> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (EqualFoldAscii(keys[i], key)) return i;
  }
  return std::nullopt;
}

}  // namespace detail
}  // namespace mcp
