#pragma once
// What converters and object marshallers return ("value writers"): the null value, a scalar, a list or an
// object, the JSON text of a value already written, or the mark of a value written in place into the
// current text (json_text.hpp). There is one null, and a value is null exactly when IsNull() says so.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphql/execution/collected_field.hpp"

namespace platform {
class Context;
}

namespace platform::graphql {

class JsonText;

// 24 bytes, so that the arrays of a large response stay compact. Texts up to 16 bytes are kept inline;
// longer ones on the heap, or not at all when they are borrowed (Text).
class ResponseValue {
 public:
  // kJson: the JSON text of a value, written already. kWritten: written in place into the current text;
  // only whoever called the converter that gave it may take it (it is not a value of its own).
  enum class Kind : uint8_t { kNull, kBoolean, kInt, kFloat, kString, kList, kObject, kJson, kWritten };

  // The null value.
  ResponseValue() noexcept : kind_(Kind::kNull), storage_(Storage::kNone), size_(0), ptr_{nullptr, nullptr} {}
  ~ResponseValue() {
    if (storage_ == Storage::kOwned) Release();
  }
  ResponseValue(const ResponseValue& other) : ResponseValue() { CopyFrom(other); }
  ResponseValue(ResponseValue&& other) noexcept : ResponseValue() {
    Take(other);
    other.Forget();
  }
  ResponseValue& operator=(const ResponseValue& other);
  ResponseValue& operator=(ResponseValue&& other) noexcept {
    if (this != &other) {
      if (storage_ == Storage::kOwned) Release();
      Take(other);
      other.Forget();
    }
    return *this;
  }

  [[nodiscard]] static ResponseValue Null() { return {}; }
  [[nodiscard]] static ResponseValue Boolean(bool b);
  [[nodiscard]] static ResponseValue Int(int64_t n);
  // Written in the shortest form that reads back the same; not finite numbers are written as null.
  [[nodiscard]] static ResponseValue Float(double d);
  // Strings, IDs and enum values alike; the text is copied.
  [[nodiscard]] static ResponseValue String(std::string_view text);
  [[nodiscard]] static ResponseValue String(const std::string& text) {
    return String(std::string_view(text));
  }
  [[nodiscard]] static ResponseValue String(const char* text) { return String(std::string_view(text)); }
  // A string that refers to text, which must stay alive and unchanged until the value and every copy of it
  // are written or dropped (record members held by the operation until its response is written).
  [[nodiscard]] static ResponseValue Text(std::string_view text) {
    ResponseValue v;
    if (text.size() > UINT32_MAX) [[unlikely]]
      TooLarge();
    v.kind_ = Kind::kString;
    v.storage_ = Storage::kBorrowed;
    v.size_ = static_cast<uint32_t>(text.size());
    v.ptr_ = {text.data(), nullptr};
    return v;
  }
  [[nodiscard]] static ResponseValue List(std::vector<ResponseValue> items);
  // One member per collected field, named by its response name; values[i] belongs to fields[i]. The fields
  // must outlive the value (those from CollectFields live as long as the operation).
  [[nodiscard]] static ResponseValue Object(std::span<const CollectedField> fields,
                                            std::vector<ResponseValue> values);
  // A value's JSON text, written already; never null.
  [[nodiscard]] static ResponseValue Json(JsonText text);
  [[nodiscard]] static ResponseValue Written() {
    ResponseValue v;
    v.kind_ = Kind::kWritten;
    return v;
  }

  // Throws std::length_error: no text, list or object holds 2^32 bytes or members.
  [[noreturn]] static void TooLarge();

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool IsNull() const { return kind_ == Kind::kNull; }

  [[nodiscard]] bool boolean() const { return boolean_; }
  [[nodiscard]] int64_t integer() const { return integer_; }
  [[nodiscard]] double number() const { return number_; }
  [[nodiscard]] std::string_view string() const {
    return {storage_ == Storage::kInline ? inline_ : static_cast<const char*>(ptr_.a), size_};
  }
  [[nodiscard]] std::span<const ResponseValue> items() const {
    return {static_cast<const ResponseValue*>(ptr_.a), size_};
  }
  [[nodiscard]] std::span<const CollectedField> fields() const {
    return {static_cast<const CollectedField*>(ptr_.a), size_};
  }
  [[nodiscard]] std::span<const ResponseValue> values() const {
    return {static_cast<const ResponseValue*>(ptr_.b), size_};
  }
  [[nodiscard]] const JsonText& json() const { return *static_cast<const JsonText*>(ptr_.a); }
  [[nodiscard]] JsonText& json() { return *static_cast<JsonText*>(const_cast<void*>(ptr_.a)); }

  // Compact JSON; strings and member names with only the quote, the backslash and control characters
  // escaped (\n, \r, \t, else \u00XX), every other byte as it is. Not for Written().
  void AppendJson(std::string& out) const;
  // The same, taking the bytes of a text value rather than copying them.
  void MoveJsonTo(std::string& out) &&;
  [[nodiscard]] std::string ToJson() const;

 private:
  friend class FieldSet;
  // kOwned: the heap text or array belongs to this value; kBorrowed: it lives elsewhere (a borrowed text) or
  // there is none (an empty object).
  enum class Storage : uint8_t { kNone, kInline, kOwned, kBorrowed };
  static constexpr size_t kInlineText = 16;

  ResponseValue(Kind kind, Storage storage, size_t size, const void* a, const void* b);
  static ResponseValue ObjectOver(std::span<const CollectedField> fields, ResponseValue* values, bool owned);
  // Frees what an owned value holds.
  void Release() noexcept;
  void Forget() noexcept {
    kind_ = Kind::kNull;
    storage_ = Storage::kNone;
    size_ = 0;
  }
  void CopyFrom(const ResponseValue& other);
  // Takes other's kind, size and payload as they are, whichever member of the payload is in use; what
  // this value held must be released already.
  void Take(const ResponseValue& other) noexcept {
    kind_ = other.kind_;
    storage_ = other.storage_;
    size_ = other.size_;
    std::memcpy(static_cast<void*>(&ptr_), static_cast<const void*>(&other.ptr_), kPayload);
  }

  Kind kind_;
  Storage storage_;
  uint32_t size_;  // text length, item or member count
  struct Pointers {
    const void* a;  // text, items, or the object's fields
    const void* b;  // the object's values
  };
  union {
    Pointers ptr_;
    bool boolean_;
    int64_t integer_;
    double number_;
    char inline_[kInlineText];
  };
  static constexpr size_t kPayload = sizeof(Pointers) > kInlineText ? sizeof(Pointers) : kInlineText;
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
  // They run with no current text (json_text.hpp): each gives a value of its own.
  void Dispatch(const Context& ctx);
  // Dispatch and Finish together, the object written onto out as it comes: each member as soon as it and
  // every member before it are there, its value let go at once, so that finished members do not wait
  // beside one another for the whole. Gives Written(), or the null value (out then as it was before).
  [[nodiscard]] ResponseValue DispatchInto(const Context& ctx, std::string& out);

  // The object, or the null value when a non-null field came out null.
  [[nodiscard]] ResponseValue Finish() &&;

 private:
  std::span<const CollectedField> fields_;
  std::unique_ptr<ResponseValue[]> values_;
  std::atomic<uint32_t> invalid_{0};
  std::vector<std::pair<size_t, std::function<ResponseValue(const Context&)>>> queued_;
};

}  // namespace platform::graphql
