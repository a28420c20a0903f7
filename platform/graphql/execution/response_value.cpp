#include "platform/graphql/execution/response_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/value/json_escape.hpp"

namespace platform::graphql {

namespace {

std::atomic<uint64_t> g_arenas{0};

// The chunk the calling thread fills, and the arena it belongs to.
struct ArenaCursor {
  uint64_t arena = 0;
  ResponseValue* next = nullptr;
  ResponseValue* end = nullptr;
};
thread_local ArenaCursor t_cursor;

constexpr size_t kChunkValues = 256;

std::unique_ptr<ResponseValue[]> OwnedArray(std::vector<ResponseValue>& values) {
  auto array = std::make_unique<ResponseValue[]>(values.size());
  std::move(values.begin(), values.end(), array.get());
  return array;
}

uint32_t Size(size_t n) {
  if (n > UINT32_MAX) throw std::length_error("response value too large");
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
    if (!text.empty()) std::memcpy(v.inline_, text.data(), text.size());
    return v;
  }
  const uint32_t n = Size(text.size());
  auto copy = std::make_unique<char[]>(n);
  std::memcpy(copy.get(), text.data(), n);
  return ResponseValue(Kind::kString, Storage::kOwned, n, copy.release(), nullptr);
}

ResponseValue ResponseValue::Text(std::string_view text) {
  return ResponseValue(Kind::kString, Storage::kBorrowed, text.size(), text.data(), nullptr);
}

ResponseValue ResponseValue::List(std::vector<ResponseValue> items) {
  if (items.empty()) return ResponseValue(Kind::kList, Storage::kNone, 0, nullptr, nullptr);
  const size_t n = items.size();
  return ResponseValue(Kind::kList, Storage::kOwned, n, OwnedArray(items).release(), nullptr);
}

ResponseValue ResponseValue::Object(std::span<const CollectedField> fields,
                                    std::vector<ResponseValue> values) {
  if (values.size() > fields.size()) throw std::invalid_argument("more values than fields");
  fields = fields.first(values.size());
  if (values.empty()) return ObjectOver(fields, nullptr, false);
  return ObjectOver(fields, OwnedArray(values).release(), true);
}

ResponseValue ResponseValue::ObjectOver(std::span<const CollectedField> fields, ResponseValue* values,
                                        bool owned) {
  return ResponseValue(Kind::kObject, owned ? Storage::kOwned : Storage::kBorrowed, fields.size(),
                       fields.data(), values);
}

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
    default:
      break;
  }
}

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
    default:
      return;
  }
}

ResponseValue& ResponseValue::operator=(const ResponseValue& other) {
  if (this != &other) {
    ResponseValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ResponseArena::ResponseArena() : serial_(g_arenas.fetch_add(1, std::memory_order_relaxed) + 1) {}

// Cursors left on other threads name this arena's serial, which no later arena has.
ResponseArena::~ResponseArena() = default;

ResponseValue* ResponseArena::Allocate(size_t n) {
  ArenaCursor& cursor = t_cursor;
  if (cursor.arena == serial_ && static_cast<size_t>(cursor.end - cursor.next) >= n) {
    ResponseValue* out = cursor.next;
    cursor.next += n;
    return out;
  }
  const size_t size = std::max(n, kChunkValues);
  auto chunk = std::make_unique<ResponseValue[]>(size);
  ResponseValue* out = chunk.get();
  {
    std::lock_guard lock(mu_);
    chunks_.push_back(std::move(chunk));
  }
  // A large request gets a chunk of its own and leaves the thread's current chunk as it is.
  if (n < kChunkValues) cursor = {serial_, out + n, out + size};
  return out;
}

namespace {

// Appends to a string through a raw cursor into room made ahead: std::string's own appends are calls into
// the library, and a response makes millions of them.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {
    const size_t used = out_.size();
    out_.resize(std::max(out_.capacity(), used + 4096));
    p_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }
  ~Writer() { out_.resize(static_cast<size_t>(p_ - out_.data())); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // A JSON string with the runtime's escapes; runs of plain bytes copied at once.
  void String(std::string_view text) {
    Ensure(text.size() + 2);
    *p_++ = '"';
    const char* run = text.data();
    const char* const end = run + text.size();
    const char* s = run;
    while (end - s >= 8 && !json_escape::AnyIn8(s)) s += 8;
    for (; s < end; ++s) {
      const auto c = static_cast<unsigned char>(*s);
      if (json_escape::kPlain[c]) continue;
      Copy(run, static_cast<size_t>(s - run));
      run = s + 1;
      // The rest of the text and its closing quote still fit after the longest escape.
      Ensure(static_cast<size_t>(end - s) + json_escape::kMaxEscape);
      p_ = json_escape::WriteEscape(p_, c);
    }
    Copy(run, static_cast<size_t>(end - run));
    *p_++ = '"';
  }

  void Value(const ResponseValue& value) {
    switch (value.kind()) {
      case ResponseValue::Kind::kNull:
        Literal("null");
        return;
      case ResponseValue::Kind::kBoolean:
        Literal(value.boolean() ? std::string_view("true") : std::string_view("false"));
        return;
      case ResponseValue::Kind::kInt:
        Ensure(24);
        p_ = std::to_chars(p_, end_, value.integer()).ptr;
        return;
      case ResponseValue::Kind::kFloat: {
        const double d = value.number();
        if (!std::isfinite(d)) {
          Literal("null");
          return;
        }
        Ensure(32);
        p_ = std::to_chars(p_, end_, d).ptr;
        return;
      }
      case ResponseValue::Kind::kString:
        String(value.string());
        return;
      case ResponseValue::Kind::kList: {
        const auto items = value.items();
        Ensure(2);
        *p_++ = '[';
        for (size_t i = 0; i < items.size(); ++i) {
          if (i != 0) {
            Ensure(1);
            *p_++ = ',';
          }
          Value(items[i]);
        }
        Ensure(1);
        *p_++ = ']';
        return;
      }
      case ResponseValue::Kind::kObject: {
        const auto fields = value.fields();
        const auto values = value.values();
        Ensure(2);
        *p_++ = '{';
        for (size_t i = 0; i < values.size(); ++i) {
          if (i != 0) {
            Ensure(1);
            *p_++ = ',';
          }
          String(fields[i].response_name());
          Ensure(1);
          *p_++ = ':';
          Value(values[i]);
        }
        Ensure(1);
        *p_++ = '}';
        return;
      }
    }
  }

 private:
  void Ensure(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) [[unlikely]]
      Grow(n);
  }
  [[gnu::noinline]] void Grow(size_t n) {
    const size_t used = static_cast<size_t>(p_ - out_.data());
    out_.resize(std::max(out_.size() * 2, used + n));
    p_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }
  // Only into room already made. Most texts of a response are short: they are copied in a few fixed-size
  // moves, without a call.
  void Copy(const char* text, size_t n) {
    if (n >= 8 && n <= 16) {
      uint64_t head, tail;
      std::memcpy(&head, text, 8);
      std::memcpy(&tail, text + n - 8, 8);
      std::memcpy(p_, &head, 8);
      std::memcpy(p_ + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      uint32_t head, tail;
      std::memcpy(&head, text, 4);
      std::memcpy(&tail, text + n - 4, 4);
      std::memcpy(p_, &head, 4);
      std::memcpy(p_ + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
      p_[0] = text[0];
      p_[n / 2] = text[n / 2];
      p_[n - 1] = text[n - 1];
    } else if (n > 16) {
      std::memcpy(p_, text, n);
    }
    p_ += n;
  }
  void Literal(std::string_view text) {
    Ensure(text.size());
    Copy(text.data(), text.size());
  }

  std::string& out_;
  char* p_;
  char* end_;
};

}  // namespace

void ResponseValue::AppendJson(std::string& out) const {
  Writer writer(out);
  writer.Value(*this);
}

std::string ResponseValue::ToJson() const {
  std::string out;
  AppendJson(out);
  return out;
}

FieldSet::FieldSet(std::span<const CollectedField> fields, ResponseArena* arena) : fields_(fields) {
  if (fields.empty()) {
    values_ = nullptr;
  } else if (arena != nullptr) {
    values_ = arena->Allocate(fields.size());
  } else {
    owned_ = std::make_unique<ResponseValue[]>(fields.size());
    values_ = owned_.get();
  }
}

void FieldSet::Concurrently(size_t i, std::function<ResponseValue(const Context&)> computation) {
  queued_.emplace_back(i, std::move(computation));
}

void FieldSet::Dispatch(const Context& ctx) {
  if (queued_.empty()) return;
  if (queued_.size() == 1) {
    values_[queued_[0].first] = queued_[0].second(ctx);
  } else {
    WorkPool::Shared().RunGroup(queued_.size(),
                                [&](size_t j) { values_[queued_[j].first] = queued_[j].second(ctx); });
  }
  queued_.clear();
}

ResponseValue FieldSet::Finish() && {
  if (invalid() != 0) return ResponseValue::Null();
  if (owned_) return ResponseValue::ObjectOver(fields_, owned_.release(), true);
  return ResponseValue::ObjectOver(fields_, values_, false);
}

}  // namespace platform::graphql
