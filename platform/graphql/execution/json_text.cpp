/*
 * Builds JSON text in a list of sealed chunks plus one current chunk that p_ and end_ delimit.
 * Writers first make room, which may seal the current chunk and start another, then store bytes at
 * p_. Budget charges are made in batches, when a chunk is replaced, joined or handed over, and
 * counted_ remembers how much has been charged so that dropping the text gives back exactly that.
 * ObjectWriter relies on Truncate to undo an object that turned null, and the thread's current
 * text is swapped and restored in nested scopes.
 */
#include "platform/graphql/execution/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/core/escape.hpp"

namespace platform::graphql {
namespace {

const ContextKey<std::shared_ptr<ResponseBudget>> kBudgetKey("graphql response budget");

// Each thread has its own and starts with none, so work passed to another thread does not inherit
// the text of the one that started it.
thread_local JsonText* t_current = nullptr;

// Chunks grow from one that holds a typical list batch whole to a size that keeps the room a text leaves
// unused small next to what it holds.
constexpr size_t kFirstChunk = 4 << 10;
constexpr size_t kLargestChunk = 64 << 10;
// Texts up to this size are copied rather than moved into another: their chunks would bring more unused
// room than bytes.
constexpr size_t kCopyUpTo = 4 << 10;

// Whether the text needs no escape at all, tested eight bytes at a time (the last eight overlapping).
bool Plain(const char* s, size_t n) {
  // Needs n of at least 8; the caller comes here only above kShortText. For n = 35, the loop tests
  // offsets 0, 8, 16 and 24, and the final test covers bytes 27 to 34.
  const char* const last = s + n - 8;
  for (; s < last; s += 8) {
    if (escapes::kJson.AnyIn8(s)) return false;
  }
  return !escapes::kJson.AnyIn8(last);
}

}  // namespace

Context WithResponseBudget(const Context& ctx, std::shared_ptr<ResponseBudget> budget) {
  return ctx.WithValue(kBudgetKey, std::move(budget));
}

ResponseBudget* GetResponseBudget(const Context& ctx) {
  const auto* budget = ctx.Value(kBudgetKey);
  return budget == nullptr ? nullptr : budget->get();
}

JsonText::~JsonText() { Release(); }

JsonText::JsonText(JsonText&& other) noexcept
    : sealed_(std::move(other.sealed_)),
      current_(std::move(other.current_)),
      p_(other.p_),
      end_(other.end_),
      before_(other.before_),
      budget_(other.budget_),
      counted_(other.counted_) {
  // The source must end up empty with nothing counted, or its destructor would give the same bytes
  // back to the budget a second time. It keeps its budget and can be written again.
  other.sealed_.clear();
  other.current_ = {};
  other.p_ = other.end_ = nullptr;
  other.before_ = other.counted_ = 0;
}

JsonText& JsonText::operator=(JsonText&& other) noexcept {
  if (this != &other) {
    // Must come before budget_ is replaced, so the old bytes are given back to the budget they
    // were charged to.
    Release();
    sealed_ = std::move(other.sealed_);
    current_ = std::move(other.current_);
    p_ = other.p_;
    end_ = other.end_;
    before_ = other.before_;
    budget_ = other.budget_;
    counted_ = other.counted_;
    other.sealed_.clear();
    other.current_ = {};
    other.p_ = other.end_ = nullptr;
    other.before_ = other.counted_ = 0;
  }
  return *this;
}

void JsonText::Release() noexcept {
  if (budget_ != nullptr && counted_ != 0) budget_->Charge(-static_cast<int64_t>(counted_));
  counted_ = 0;
  sealed_.clear();
  current_ = {};
  p_ = end_ = nullptr;
  before_ = 0;
}

void JsonText::Settle() {
  // Only the growth since the last count is charged, which keeps the atomic budget update out of
  // the per-write path.
  const size_t n = size();
  if (budget_ != nullptr && n > counted_) budget_->Charge(static_cast<int64_t>(n - counted_));
  counted_ = n;
}

void JsonText::Seal() {
  if (!current_.bytes) return;
  current_.size = static_cast<size_t>(p_ - current_.bytes.get());
  // A chunk without bytes is dropped, so every sealed chunk holds at least one byte.
  if (current_.size == 0) {
    current_ = {};
  } else {
    before_ += current_.size;
    if (sealed_.empty()) sealed_.reserve(8);
    sealed_.push_back(std::move(current_));
    current_ = {};
  }
  p_ = end_ = nullptr;
}

void JsonText::Grow(size_t n) {
  // Read before Seal clears the chunk. Capacities go 4, 8, 16, 32, then 64 KiB; a request for
  // 100000 bytes gets exactly that, and the chunk after it is 64 KiB again.
  const size_t last = current_.capacity;
  Seal();
  Settle();
  const size_t capacity = std::max(n, std::clamp(last * 2, kFirstChunk, kLargestChunk));
  current_.bytes = std::make_unique_for_overwrite<char[]>(capacity);
  current_.capacity = capacity;
  p_ = current_.bytes.get();
  end_ = p_ + capacity;
}

template <class Fn>
void JsonText::ForEachChunk(Fn&& fn) const {
  for (const Chunk& chunk : sealed_) fn(chunk.bytes.get(), chunk.size);
  if (current_.bytes) fn(current_.bytes.get(), static_cast<size_t>(p_ - current_.bytes.get()));
}

void JsonText::LongString(std::string_view text) {
  Ensure(text.size() + 2);
  *p_++ = '"';
  const bool plain =
      text.size() <= kShortText ? ShortPlain(text.data(), text.size()) : Plain(text.data(), text.size());
  if (plain) {
    Copy(text.data(), text.size());
  } else {
    EscapedRest(text.data(), text.data(), text.data() + text.size());
  }
  *p_++ = '"';
}

// Writes [run, end) with its escapes, runs of plain bytes copied at once; room for the plain form and the
// closing quote is there.
void JsonText::EscapedRest(const char* run, const char* s, const char* end) {
  // run marks the first byte not yet copied. For a"b, the quote causes a to be copied and the
  // escape written, and b follows with the final copy.
  for (; s < end; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (escapes::kJson.Form(c) == 0) continue;
    Copy(run, static_cast<size_t>(s - run));
    run = s + 1;
    // The rest of the text and its closing quote still fit after the longest escape.
    Ensure(static_cast<size_t>(end - s) + platform::kMaxEscape);
    p_ = platform::WriteEscape(p_, c, escapes::kJson);
  }
  Copy(run, static_cast<size_t>(end - run));
}

void JsonText::OtherValue(const ResponseValue& value) {
  switch (value.kind()) {
    case ResponseValue::Kind::kNull:
      Raw("null");
      return;
    case ResponseValue::Kind::kBoolean:
      Raw(value.boolean() ? std::string_view("true") : std::string_view("false"));
      return;
    case ResponseValue::Kind::kInt:
      // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
      // room.
      Ensure(24);
      p_ = std::to_chars(p_, end_, value.integer()).ptr;
      return;
    case ResponseValue::Kind::kFloat: {
      const double d = value.number();
      // JSON has no form for NaN or the infinities.
      if (!std::isfinite(d)) {
        Raw("null");
        return;
      }
      // The shortest form that reads back as the same double takes at most 24 characters.
      Ensure(32);
      p_ = std::to_chars(p_, end_, d).ptr;
      return;
    }
    case ResponseValue::Kind::kString:
      String(value.string());
      return;
    case ResponseValue::Kind::kList: {
      const auto items = value.items();
      Raw('[');
      for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) Raw(',');
        Value(items[i]);
      }
      Raw(']');
      return;
    }
    case ResponseValue::Kind::kObject: {
      const auto fields = value.fields();
      const auto values = value.values();
      Raw('{');
      for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) Raw(',');
        Key(fields[i].response_name());
        Value(values[i]);
      }
      Raw('}');
      return;
    }
    case ResponseValue::Kind::kJson:
      value.json().CopyTo(*this);
      return;
    case ResponseValue::Kind::kWritten:
      break;
  }
  throw std::logic_error("a value written in place cannot be written again");
}

void JsonText::CopyTo(JsonText& out) const {
  ForEachChunk([&out](const char* bytes, size_t n) { out.Raw(std::string_view(bytes, n)); });
}

void JsonText::Append(JsonText&& other) {
  if (&other == this || other.empty()) return;
  if (other.size() <= kCopyUpTo) {
    other.CopyTo(*this);
    other.Release();
    return;
  }
  // Sealing first keeps the order: bytes already written here must stand before the chunks taken
  // over.
  Seal();
  Settle();
  other.Seal();
  // After Seal, before_ is the whole size of other.
  const size_t moved = other.before_;
  // With one shared budget the total must not change. If other holds 10000 bytes with 4096
  // counted, Settle charges the remaining 5904 and this text takes over the count of 10000.
  if (other.budget_ == budget_) {
    other.Settle();
    other.counted_ = 0;  // the count goes along with the bytes
  } else {
    if (budget_ != nullptr) budget_->Charge(static_cast<int64_t>(moved));
    if (other.budget_ != nullptr) other.budget_->Charge(-static_cast<int64_t>(other.counted_));
    other.counted_ = 0;
  }
  for (Chunk& chunk : other.sealed_) sealed_.push_back(std::move(chunk));
  before_ += moved;
  counted_ += moved;
  // The count is zero by now, so this clears other without giving anything back.
  other.Release();
}

void JsonText::Truncate(size_t size) {
  if (size >= this->size()) return;
  // With sealed chunks of 4096 and 8192 bytes, a cut to 5000 keeps both: the second becomes
  // current again, before_ falls to 4096 and p_ stands 904 bytes into it. A cut to 4096 drops the
  // second and leaves no current chunk.
  if (size < before_) {
    current_ = {};
    // Chunks that begin at or after the cut go.
    while (!sealed_.empty() && before_ - sealed_.back().size >= size) {
      before_ -= sealed_.back().size;
      sealed_.pop_back();
    }
    if (before_ == size) {
      p_ = end_ = nullptr;
      TruncateCount(size);
      return;
    }
    // The chunk that holds the cut goes on as the current one.
    current_ = std::move(sealed_.back());
    sealed_.pop_back();
    before_ -= current_.size;
  }
  p_ = current_.bytes.get() + (size - before_);
  end_ = current_.bytes.get() + current_.capacity;
  TruncateCount(size);
}

void JsonText::TruncateCount(size_t size) {
  // Bytes past counted_ were never charged, so only the counted part beyond the cut is given back.
  if (counted_ > size) {
    if (budget_ != nullptr) budget_->Charge(-static_cast<int64_t>(counted_ - size));
    counted_ = size;
  }
}

void JsonText::MoveTo(std::string& out) {
  Settle();
  const size_t needed = out.size() + size();
  // Room to grow on: what follows is mostly a few more bytes of the same response.
  if (needed > out.capacity()) out.reserve(std::max(needed + needed / 8 + 64, out.capacity() * 2));
  for (Chunk& chunk : sealed_) {
    out.append(chunk.bytes.get(), chunk.size);
    // Freed as soon as it is copied, so the text is not held twice in full.
    chunk = {};
  }
  if (current_.bytes) out.append(current_.bytes.get(), static_cast<size_t>(p_ - current_.bytes.get()));
  // Cleared before Release, which would otherwise give back bytes that out still holds.
  counted_ = 0;
  Release();
}

std::string JsonText::Take() {
  std::string out;
  MoveTo(out);
  return out;
}

JsonText* CurrentJsonText() { return t_current; }

// Scopes must end in the reverse order of their start, as each restores what it found.
ScopedJsonText::ScopedJsonText(JsonText* text) : saved_(t_current) { t_current = text; }

ScopedJsonText::~ScopedJsonText() { t_current = saved_; }

ResponseValue ObjectWriter::Finish() {
  // The check waits until the end because later members may still be written after a null one. The
  // cut takes the opening brace too, and whoever receives the null value writes it.
  if (invalid_ != 0) {
    out_.Truncate(start_);
    return ResponseValue::Null();
  }
  out_.Raw('}');
  return ResponseValue::Written();
}

}  // namespace platform::graphql
