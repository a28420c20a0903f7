#pragma once
// The response tree: what converters and object marshallers return ("value writers"), built while fields
// resolve and written as compact JSON once the response is complete. A value is the null value, a scalar,
// a list or an object; there is one null, and a value is null exactly when IsNull() says so.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/graphql/execution/collected_field.hpp"

namespace platform {
class Context;
}

namespace platform::graphql {

class ResponseValue {
 public:
  enum class Kind : uint8_t { kNull, kBoolean, kInt, kFloat, kString, kList, kObject };

  // The null value.
  ResponseValue() = default;
  [[nodiscard]] static ResponseValue Null() { return {}; }
  [[nodiscard]] static ResponseValue Boolean(bool b) { return ResponseValue(b); }
  [[nodiscard]] static ResponseValue Int(int64_t n) { return ResponseValue(n); }
  // Written in the shortest form that reads back the same; not finite numbers are written as null.
  [[nodiscard]] static ResponseValue Float(double d) { return ResponseValue(d); }
  // Strings, IDs and enum values alike.
  [[nodiscard]] static ResponseValue String(std::string text) { return ResponseValue(std::move(text)); }
  [[nodiscard]] static ResponseValue String(std::string_view text) {
    return ResponseValue(std::string(text));
  }
  [[nodiscard]] static ResponseValue String(const char* text) { return ResponseValue(std::string(text)); }
  [[nodiscard]] static ResponseValue List(std::vector<ResponseValue> items) {
    return ResponseValue(std::move(items));
  }
  // One member per collected field, named by its response name; values[i] belongs to fields[i]. The fields
  // must outlive the value (those from CollectFields live as long as the operation).
  [[nodiscard]] static ResponseValue Object(std::span<const CollectedField> fields,
                                            std::vector<ResponseValue> values);

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(data_.index()); }
  [[nodiscard]] bool IsNull() const { return data_.index() == 0; }

  [[nodiscard]] bool boolean() const { return std::get<bool>(data_); }
  [[nodiscard]] int64_t integer() const { return std::get<int64_t>(data_); }
  [[nodiscard]] double number() const { return std::get<double>(data_); }
  [[nodiscard]] const std::string& string() const { return std::get<std::string>(data_); }
  [[nodiscard]] const std::vector<ResponseValue>& items() const { return std::get<List_>(data_); }
  [[nodiscard]] std::span<const CollectedField> fields() const { return std::get<Object_>(data_).fields; }
  [[nodiscard]] const std::vector<ResponseValue>& values() const { return std::get<Object_>(data_).values; }

  // Compact JSON; strings and member names with only the quote, the backslash and control characters
  // escaped (\n, \r, \t, else \u00XX), every other byte as it is.
  void AppendJson(std::string& out) const;
  [[nodiscard]] std::string ToJson() const;

 private:
  using List_ = std::vector<ResponseValue>;
  struct Object_ {
    std::span<const CollectedField> fields;
    std::vector<ResponseValue> values;
  };
  explicit ResponseValue(bool b) : data_(b) {}
  explicit ResponseValue(int64_t n) : data_(n) {}
  explicit ResponseValue(double d) : data_(d) {}
  explicit ResponseValue(std::string s) : data_(std::move(s)) {}
  explicit ResponseValue(List_ items) : data_(std::move(items)) {}
  explicit ResponseValue(Object_ object) : data_(std::move(object)) {}

  std::variant<std::monostate, bool, int64_t, double, std::string, List_, Object_> data_;
};

// The object result under construction for one object (or the root of a query or mutation): one slot per
// collected field, a count of non-null fields that came out null, and computations queued for slots.
class FieldSet {
 public:
  explicit FieldSet(std::span<const CollectedField> fields);
  FieldSet(const FieldSet&) = delete;
  FieldSet& operator=(const FieldSet&) = delete;

  [[nodiscard]] size_t size() const { return fields_.size(); }
  [[nodiscard]] const CollectedField& field(size_t i) const { return fields_[i]; }
  [[nodiscard]] std::span<const CollectedField> fields() const { return fields_; }

  void Set(size_t i, ResponseValue value) { values_[i] = std::move(value); }
  [[nodiscard]] const ResponseValue& value(size_t i) const { return values_[i]; }

  // Safe to call from concurrent computations.
  void AddInvalid() { invalid_.fetch_add(1, std::memory_order_relaxed); }
  [[nodiscard]] uint32_t invalid() const { return invalid_.load(std::memory_order_relaxed); }

  // Queues a computation of slot i; Dispatch runs it.
  void Concurrently(size_t i, std::function<ResponseValue(const Context&)> computation);
  // Runs the queued computations and stores their results: one runs on the calling thread; with more, the
  // calling thread runs the first while the shared work pool takes the others, and the call returns when
  // all have ended. The slots keep the fields' order whatever the order of completion. Computations are
  // expected to catch their own faults; one that escapes is rethrown here after the others have ended.
  void Dispatch(const Context& ctx);

  // The object, or the null value when a non-null field came out null.
  [[nodiscard]] ResponseValue Finish() &&;

 private:
  std::span<const CollectedField> fields_;
  std::vector<ResponseValue> values_;
  std::atomic<uint32_t> invalid_{0};
  std::vector<std::pair<size_t, std::function<ResponseValue(const Context&)>>> queued_;
};

}  // namespace platform::graphql
