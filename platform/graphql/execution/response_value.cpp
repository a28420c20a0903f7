/*
 * Holds response values tagged by kind and turns them into JSON. Longer strings, lists, objects
 * and JSON texts own heap memory, while an object merely points at its collected fields, which
 * must therefore outlive it. A FieldSet gathers one value per field: Concurrently queues
 * computations, then either Dispatch runs them and Finish hands the array to an object, or
 * DispatchInto runs them and writes the object's text as they complete. On both paths a nonzero
 * invalid() makes the whole object null.
 */
#include "platform/graphql/execution/response_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/execution/json_text.hpp"

namespace platform::graphql {

namespace {

std::unique_ptr<ResponseValue[]> OwnedArray(std::vector<ResponseValue>& values) {
  auto array = std::make_unique<ResponseValue[]>(values.size());
  std::move(values.begin(), values.end(), array.get());
  return array;
}

// Sizes are stored in 32 bits: 4294967295 passes, while 4294967296 throws instead of wrapping to
// 0.
uint32_t Size(size_t n) {
  if (n > UINT32_MAX) ResponseValue::TooLarge();
  return static_cast<uint32_t>(n);
}

}  // namespace

ResponseValue::ResponseValue(Kind kind, Storage storage, size_t size, const void* a, const void* b)
    : kind_(kind), storage_(storage), size_(Size(size)), ptr_{a, b} {}

ResponseValue ResponseValue::Boolean(bool b) {
  ResponseValue v;
  v.kind_ = Kind::kBoolean;
  v.boolean_ = b;
  return v;
}

ResponseValue ResponseValue::Int(int64_t n) {
  ResponseValue v;
  v.kind_ = Kind::kInt;
  v.integer_ = n;
  return v;
}

ResponseValue ResponseValue::Float(double d) {
  ResponseValue v;
  v.kind_ = Kind::kFloat;
  v.number_ = d;
  return v;
}

ResponseValue ResponseValue::String(std::string_view text) {
  if (text.size() <= kInlineText) {
    ResponseValue v(Kind::kString, Storage::kInline, text.size(), nullptr, nullptr);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty()) std::memcpy(v.inline_, text.data(), text.size());
    return v;
  }
  // Checked before allocating, so an oversized text throws without a buffer to free.
  const uint32_t n = Size(text.size());
  auto copy = std::make_unique<char[]>(n);
  std::memcpy(copy.get(), text.data(), n);
  return ResponseValue(Kind::kString, Storage::kOwned, n, copy.release(), nullptr);
}

void ResponseValue::TooLarge() { throw std::length_error("response value too large"); }

ResponseValue ResponseValue::List(std::vector<ResponseValue> items) {
  if (items.empty()) return ResponseValue(Kind::kList, Storage::kNone, 0, nullptr, nullptr);
  const size_t n = items.size();
  return ResponseValue(Kind::kList, Storage::kOwned, n, OwnedArray(items).release(), nullptr);
}

ResponseValue ResponseValue::Object(std::span<const CollectedField> fields,
                                    std::vector<ResponseValue> values) {
  if (values.size() > fields.size()) throw std::invalid_argument("more values than fields");
  // Trailing fields without a value are dropped: with five fields and three values, the object has
  // the first three members.
  fields = fields.first(values.size());
  if (values.empty()) return ObjectOver(fields, nullptr, false);
  return ObjectOver(fields, OwnedArray(values).release(), true);
}

ResponseValue ResponseValue::Json(JsonText text) {
  return ResponseValue(Kind::kJson, Storage::kOwned, 0, std::make_unique<JsonText>(std::move(text)).release(),
                       nullptr);
}

ResponseValue ResponseValue::ObjectOver(std::span<const CollectedField> fields, ResponseValue* values,
                                        bool owned) {
  return ResponseValue(Kind::kObject, owned ? Storage::kOwned : Storage::kBorrowed, fields.size(),
                       fields.data(), values);
}

// Frees by kind_ alone without looking at storage_, so it must run just for owned values; an
// inline string or a borrowed object has nothing here to delete. An object frees its values
// (ptr_.b) but not its fields (ptr_.a).
void ResponseValue::Release() noexcept {
  switch (kind_) {
    case Kind::kString:
      delete[] static_cast<const char*>(ptr_.a);
      break;
    case Kind::kList:
      delete[] static_cast<const ResponseValue*>(ptr_.a);
      break;
    case Kind::kObject:
      delete[] static_cast<const ResponseValue*>(ptr_.b);
      break;
    case Kind::kJson:
      delete static_cast<const JsonText*>(ptr_.a);
      break;
    default:
      break;
  }
}

// Owned storage needs a deep copy, or two values would free the same memory. Lists and objects are
// rebuilt from copies of their elements, so nested owned values are duplicated too; a copied
// object still points at the same fields.
void ResponseValue::CopyFrom(const ResponseValue& other) {
  if (other.storage_ != Storage::kOwned) {
    Take(other);
    return;
  }
  switch (other.kind_) {
    case Kind::kString:
      *this = String(other.string());
      return;
    case Kind::kList:
      *this = List({other.items().begin(), other.items().end()});
      return;
    case Kind::kObject:
      *this = Object(other.fields(), {other.values().begin(), other.values().end()});
      return;
    case Kind::kJson: {
      JsonText copy(other.json().budget());
      other.json().CopyTo(copy);
      *this = Json(std::move(copy));
      return;
    }
    default:
      return;
  }
}

ResponseValue& ResponseValue::operator=(const ResponseValue& other) {
  if (this != &other) {
    // Copying first leaves this value untouched if the copy throws, and keeps other readable when
    // it is an element nested inside this value.
    ResponseValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void ResponseValue::AppendJson(std::string& out) const {
  JsonText text;
  text.Value(*this);
  text.MoveTo(out);
}

void ResponseValue::MoveJsonTo(std::string& out) && {
  if (kind_ == Kind::kJson) {
    json().MoveTo(out);
    return;
  }
  AppendJson(out);
}

std::string ResponseValue::ToJson() const {
  std::string out;
  AppendJson(out);
  return out;
}

FieldSet::FieldSet(std::span<const CollectedField> fields)
    : fields_(fields), values_(fields.empty() ? nullptr : std::make_unique<ResponseValue[]>(fields.size())) {}

// Nothing runs until a dispatch. Each index must be below the field count and queued once, since
// computations store into their slots in parallel.
void FieldSet::Concurrently(size_t i, std::function<ResponseValue(const Context&)> computation) {
  queued_.emplace_back(i, std::move(computation));
}

void FieldSet::Dispatch(const Context& ctx) {
  if (queued_.empty()) return;
  // With no current text, a computation gives back a value for its slot instead of writing into
  // the text the caller has open.
  const ScopedJsonText none(nullptr);
  if (queued_.size() == 1) {
    values_[queued_[0].first] = queued_[0].second(ctx);
  } else {
    WorkPool::Shared().RunGroup(queued_.size(),
                                [&](size_t j) { values_[queued_[j].first] = queued_[j].second(ctx); });
  }
  queued_.clear();
}

// Writes members in field order although computations finish in any order. With fields a, b, c and
// b queued, a is written at once, c waits, and b's completion writes b and then c. Values are
// moved out of their slots as they are written, so Finish cannot follow.
ResponseValue FieldSet::DispatchInto(const Context& ctx, std::string& out) {
  const size_t start = out.size();
  out.push_back('{');
  // Slots start as done because fields not queued already hold their values; the loop below clears
  // the queued ones.
  std::vector<char> done(fields_.size(), 1);
  for (const auto& [i, computation] : queued_) done[i] = 0;
  std::mutex mu;
  size_t next = 0;
  // Under mu: writes the members that are there in order; once the object is known to be null, only lets
  // their values go.
  auto commit = [&] {
    for (; next < fields_.size() && done[next] != 0; ++next) {
      ResponseValue value = std::move(values_[next]);
      // Still advances past the member, so its value is freed early though nothing is written.
      if (invalid() != 0) continue;
      if (next != 0) out.push_back(',');
      if (fields_[next].json_member.empty()) {
        JsonText key;
        key.Key(fields_[next].response_name());
        key.MoveTo(out);
      } else {
        out.append(fields_[next].json_member);
      }
      std::move(value).MoveJsonTo(out);
    }
  };
  auto run = [&](size_t j) {
    const auto& [i, computation] = queued_[j];
    ResponseValue value;
    try {
      value = computation(ctx);
    } catch (...) {
      std::lock_guard lock(mu);
      // A faulted slot must count as done too, or commit would stop at it and hold back the later
      // members' values.
      done[i] = 1;
      commit();
      throw;
    }
    std::lock_guard lock(mu);
    values_[i] = std::move(value);
    done[i] = 1;
    commit();
  };
  {
    // Writes the members ahead of the first queued field before any computation starts.
    std::lock_guard lock(mu);
    commit();
  }
  {
    const ScopedJsonText none(nullptr);
    if (queued_.size() == 1) {
      run(0);
    } else if (!queued_.empty()) {
      WorkPool::Shared().RunGroup(queued_.size(), run);
    }
  }
  queued_.clear();
  if (invalid() != 0) {
    // Cuts off the partial object, brace included, and keeps what out held before the call.
    out.resize(start);
    return ResponseValue::Null();
  }
  out.push_back('}');
  return ResponseValue::Written();
}

ResponseValue FieldSet::Finish() && {
  if (invalid() != 0) return ResponseValue::Null();
  ResponseValue* values = values_.release();
  // With no fields the array is null and the object is marked borrowed; otherwise it takes over
  // the array and frees it in Release.
  return ResponseValue::ObjectOver(fields_, values, values != nullptr);
}

}  // namespace platform::graphql
