#include "platform/graphql/execution/response_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/core/work_pool.hpp"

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
  if (storage_ != Storage::kOwned) return;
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
    kind_ = other.kind_;
    storage_ = other.storage_;
    size_ = other.size_;
    ptr_ = other.ptr_;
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

ResponseValue& ResponseValue::operator=(ResponseValue&& other) noexcept {
  if (this != &other) {
    Release();
    kind_ = other.kind_;
    storage_ = other.storage_;
    size_ = other.size_;
    ptr_ = other.ptr_;
    other.Forget();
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

// Appends to a string through a raw cursor: std::string's own appends are calls into the library, and a
// response makes millions of them.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out), used_(out.size()) {
    out_.resize(std::max<size_t>(out_.size() * 2, used_ + 4096));
  }
  ~Writer() { out_.resize(used_); }

  void Put(char c) {
    Reserve(1);
    out_[used_++] = c;
  }
  void Put(std::string_view text) {
    Reserve(text.size());
    std::memcpy(out_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }

  // A JSON string: the quote, the backslash and control characters escaped (\n, \r, \t, else \u00XX with
  // capital hex digits); every other byte as it is.
  void String(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Reserve(text.size() + 2);
    out_[used_++] = '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      Put(text.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"':
          Put("\\\"");
          break;
        case '\\':
          Put("\\\\");
          break;
        case '\n':
          Put("\\n");
          break;
        case '\r':
          Put("\\r");
          break;
        case '\t':
          Put("\\t");
          break;
        default: {
          const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          Put(std::string_view(escaped, 6));
        }
      }
    }
    Put(text.substr(run));
    Put('"');
  }

  void Value(const ResponseValue& value) {
    switch (value.kind()) {
      case ResponseValue::Kind::kNull:
        Put("null");
        return;
      case ResponseValue::Kind::kBoolean:
        Put(value.boolean() ? std::string_view("true") : std::string_view("false"));
        return;
      case ResponseValue::Kind::kInt: {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.integer()).ptr;
        Put(std::string_view(buffer, static_cast<size_t>(end - buffer)));
        return;
      }
      case ResponseValue::Kind::kFloat: {
        const double d = value.number();
        if (!std::isfinite(d)) {
          Put("null");
          return;
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        Put(std::string_view(buffer, static_cast<size_t>(end - buffer)));
        return;
      }
      case ResponseValue::Kind::kString:
        String(value.string());
        return;
      case ResponseValue::Kind::kList: {
        Put('[');
        bool first = true;
        for (const auto& item : value.items()) {
          if (!first) Put(',');
          first = false;
          Value(item);
        }
        Put(']');
        return;
      }
      case ResponseValue::Kind::kObject: {
        const auto fields = value.fields();
        const auto& values = value.values();
        Put('{');
        for (size_t i = 0; i < values.size(); ++i) {
          if (i != 0) Put(',');
          String(fields[i].response_name());
          Put(':');
          Value(values[i]);
        }
        Put('}');
        return;
      }
    }
  }

 private:
  void Reserve(size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n));
  }

  std::string& out_;
  size_t used_;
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
