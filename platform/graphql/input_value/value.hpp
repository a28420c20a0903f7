#pragma once
// The runtime's input value: variables, argument values and defaults. Numbers keep the text they were
// written with (a JSON 4.50 stays "4.50"), so coercion decides what a number means, not the reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::graphql {

class Value;

// An insertion-ordered map from names to values.
class ValueObject {
 public:
  using Entry = std::pair<std::string, Value>;

  ValueObject() = default;
  ValueObject(std::initializer_list<Entry> entries);
  // The entries as they are, without looking for repeated keys.
  explicit ValueObject(std::vector<Entry> entries);

  [[nodiscard]] const Value* Find(std::string_view key) const;
  [[nodiscard]] Value* Find(std::string_view key);
  [[nodiscard]] bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  // Replaces the value of an existing key in its place, else appends.
  void Set(std::string key, Value value);
  // Appends without looking for the key; the caller knows it is new.
  void Append(std::string key, Value value);

  // Defined below Value: clang needs Value complete before the entries are touched.
  [[nodiscard]] size_t size() const;
  [[nodiscard]] bool empty() const;
  [[nodiscard]] std::vector<Entry>::const_iterator begin() const;
  [[nodiscard]] std::vector<Entry>::const_iterator end() const;
  [[nodiscard]] std::vector<Entry>::iterator begin();
  [[nodiscard]] std::vector<Entry>::iterator end();
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

  friend bool operator==(const ValueObject& a, const ValueObject& b);

 private:
  std::vector<Entry> entries_;
};

using ValueList = std::vector<Value>;

class Value {
 public:
  enum class Kind : uint8_t { kNull, kBoolean, kInt, kFloat, kString, kEnum, kList, kObject };

  Value() = default;  // null
  static Value Null() { return Value(); }
  static Value Boolean(bool b);
  // Integer and float literals keep their text. A number read from JSON is kInt when its text has no
  // fraction or exponent, else kFloat, and is marked as a JSON number.
  static Value Int(std::string text);
  static Value Float(std::string text);
  static Value JsonNumber(std::string text);
  static Value Int(int64_t n) { return Int(std::to_string(n)); }
  static Value String(std::string text);
  static Value Enum(std::string name);
  static Value List(ValueList items = {});
  static Value Object(ValueObject fields = {});

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is_null() const { return kind_ == Kind::kNull; }
  [[nodiscard]] bool is_number() const { return kind_ == Kind::kInt || kind_ == Kind::kFloat; }
  // True for numbers that came from JSON text (variables), false for literals in a document.
  [[nodiscard]] bool is_json_number() const { return json_number_; }

  [[nodiscard]] bool boolean() const;
  // The text of kInt, kFloat, kString and kEnum.
  [[nodiscard]] const std::string& text() const;
  [[nodiscard]] const ValueList& list() const;
  [[nodiscard]] ValueList& list();
  [[nodiscard]] const ValueObject& object() const;
  [[nodiscard]] ValueObject& object();

  // A number's value, when its text is an integer that fits (for ToInt64) or any number (ToDouble;
  // out-of-range magnitudes give none).
  [[nodiscard]] std::optional<int64_t> ToInt64() const;
  [[nodiscard]] std::optional<double> ToDouble() const;

  // Numbers compare by text and kind; the JSON mark does not take part.
  friend bool operator==(const Value& a, const Value& b);

  // "Null", "Boolean", "Int", "Float", "String", "Enum", "List", "Object".
  [[nodiscard]] static std::string_view KindName(Kind kind);

 private:
  Kind kind_ = Kind::kNull;
  bool json_number_ = false;
  std::variant<std::monostate, bool, std::string, ValueList, ValueObject> data_;
};

inline size_t ValueObject::size() const { return entries_.size(); }
inline bool ValueObject::empty() const { return entries_.empty(); }
inline std::vector<ValueObject::Entry>::const_iterator ValueObject::begin() const { return entries_.begin(); }
inline std::vector<ValueObject::Entry>::const_iterator ValueObject::end() const { return entries_.end(); }
inline std::vector<ValueObject::Entry>::iterator ValueObject::begin() { return entries_.begin(); }
inline std::vector<ValueObject::Entry>::iterator ValueObject::end() { return entries_.end(); }

}  // namespace platform::graphql
