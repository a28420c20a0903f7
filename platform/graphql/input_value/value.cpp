/*
 * Builds input values and reads them back: each factory sets a kind together with the variant
 * alternative that belongs to it, and the accessors rely on that pairing. Ints, floats, strings
 * and enums share the string alternative, so only the kind tells them apart. Objects are flat
 * vectors searched from the front, which keeps the order of insertion and makes a lookup cost more
 * as the object grows.
 */
#include "platform/graphql/input_value/value.hpp"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace platform::graphql {

ValueObject::ValueObject(std::initializer_list<Entry> entries) {
  for (const auto& entry : entries) Set(entry.first, entry.second);
}

ValueObject::ValueObject(std::vector<Entry> entries) : entries_(std::move(entries)) {}

// Of repeated keys, which Append and the vector constructor let in, the first is found, and Set
// replaces that one too.
const Value* ValueObject::Find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

Value* ValueObject::Find(std::string_view key) {
  for (auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void ValueObject::Set(std::string key, Value value) {
  if (Value* existing = Find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

void ValueObject::Append(std::string key, Value value) {
  entries_.emplace_back(std::move(key), std::move(value));
}

// Order counts: the same members in another order make an unequal object.
bool operator==(const ValueObject& a, const ValueObject& b) { return a.entries_ == b.entries_; }

Value Value::Boolean(bool b) {
  Value v;
  v.kind_ = Kind::kBoolean;
  v.data_ = b;
  return v;
}

Value Value::Int(std::string text) {
  Value v;
  v.kind_ = Kind::kInt;
  v.data_ = std::move(text);
  return v;
}

Value Value::Float(std::string text) {
  Value v;
  v.kind_ = Kind::kFloat;
  v.data_ = std::move(text);
  return v;
}

// The text is examined before it is moved from. 1e10 becomes kFloat although its value is whole,
// so ToInt64 gives none for it.
Value Value::JsonNumber(std::string text) {
  const bool integral = text.find_first_of(".eE") == std::string::npos;
  Value v = integral ? Int(std::move(text)) : Float(std::move(text));
  v.json_number_ = true;
  return v;
}

Value Value::String(std::string text) {
  Value v;
  v.kind_ = Kind::kString;
  v.data_ = std::move(text);
  return v;
}

Value Value::Enum(std::string name) {
  Value v;
  v.kind_ = Kind::kEnum;
  v.data_ = std::move(name);
  return v;
}

Value Value::List(ValueList items) {
  Value v;
  v.kind_ = Kind::kList;
  v.data_ = std::move(items);
  return v;
}

Value Value::Object(ValueObject fields) {
  Value v;
  v.kind_ = Kind::kObject;
  v.data_ = std::move(fields);
  return v;
}

bool Value::boolean() const {
  assert(kind_ == Kind::kBoolean);
  return std::get<bool>(data_);
}

// std::get throws std::bad_variant_access when the value holds another alternative, so callers
// check the kind first.
const std::string& Value::text() const { return std::get<std::string>(data_); }
const ValueList& Value::list() const { return std::get<ValueList>(data_); }
ValueList& Value::list() { return std::get<ValueList>(data_); }
const ValueObject& Value::object() const { return std::get<ValueObject>(data_); }
ValueObject& Value::object() { return std::get<ValueObject>(data_); }

// from_chars stops at the first character it can't use, so the end must be checked as well: "12x"
// would otherwise read as 12.
std::optional<int64_t> Value::ToInt64() const {
  if (kind_ != Kind::kInt) return std::nullopt;
  const std::string& s = text();
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

std::optional<double> Value::ToDouble() const {
  if (!is_number()) return std::nullopt;
  const std::string& s = text();
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

// The kind has to be compared too: the string "RED" and the enum RED hold equal data.
bool operator==(const Value& a, const Value& b) { return a.kind_ == b.kind_ && a.data_ == b.data_; }

std::string_view Value::KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "Null";
    case Kind::kBoolean:
      return "Boolean";
    case Kind::kInt:
      return "Int";
    case Kind::kFloat:
      return "Float";
    case Kind::kString:
      return "String";
    case Kind::kEnum:
      return "Enum";
    case Kind::kList:
      return "List";
    case Kind::kObject:
      return "Object";
  }
  return "Null";
}

}  // namespace platform::graphql
