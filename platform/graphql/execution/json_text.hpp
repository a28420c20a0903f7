#pragma once
// Responses written as JSON text while they are produced: objects and lists write their members in place
// into the text of their response as each one is done, so no tree of the whole response is built, kept or
// torn down, and what a member's value was read from may go as soon as it is written. A value that turns
// null after part of it was written is cut back to where it began.
//
// The text a thread writes into is its current text (ScopedJsonText); a converter called while there is
// one writes objects and lists there and gives ResponseValue::Written(). Whoever runs work that must give
// values standing on their own (the slots of a FieldSet, ResolveList) runs it with no current text.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/graphql/execution/response_value.hpp"
#include "platform/core/escape.hpp"

namespace platform::graphql {

// The bytes one response may take: every text of the response counts what it holds here, so a response
// that grows past the limit is noticed while it is produced, before it is complete. Once passed, it stays
// exceeded, and whoever produces the response stops early.
class ResponseBudget {
 public:
  explicit ResponseBudget(size_t limit) : limit_(limit) {}
  ResponseBudget(const ResponseBudget&) = delete;
  ResponseBudget& operator=(const ResponseBudget&) = delete;

  [[nodiscard]] size_t limit() const { return limit_; }
  // Counts bytes added (n > 0) or dropped again (n < 0).
  void Charge(int64_t n) {
    const int64_t used = used_.fetch_add(n, std::memory_order_relaxed) + n;
    if (used > static_cast<int64_t>(limit_)) exceeded_.store(true, std::memory_order_relaxed);
  }
  [[nodiscard]] bool exceeded() const { return exceeded_.load(std::memory_order_relaxed); }

 private:
  const size_t limit_;
  std::atomic<int64_t> used_{0};
  std::atomic<bool> exceeded_{false};
};

// The budget of the response produced under ctx, or null when it has none.
[[nodiscard]] Context WithResponseBudget(const Context& ctx, std::shared_ptr<ResponseBudget> budget);
[[nodiscard]] ResponseBudget* GetResponseBudget(const Context& ctx);

// JSON text in chunks that never move: appending never copies what is there, and a text of some size moved
// into another takes its chunks along. What it holds counts against its budget, when it has one, until it
// is dropped or cut back.
class JsonText {
 public:
  explicit JsonText(ResponseBudget* budget = nullptr) noexcept : budget_(budget) {}
  ~JsonText();
  JsonText(JsonText&& other) noexcept;
  JsonText& operator=(JsonText&& other) noexcept;
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  [[nodiscard]] size_t size() const { return before_ + static_cast<size_t>(p_ - current_.bytes.get()); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] ResponseBudget* budget() const { return budget_; }

  void Raw(char c) {
    Ensure(1);
    *p_++ = c;
  }
  void Raw(std::string_view bytes) {
    Ensure(bytes.size());
    Copy(bytes.data(), bytes.size());
  }
  // A JSON string: the quote, the backslash and control characters escaped (\n, \r, \t, else \u00XX),
  // every other byte as it is. Most texts of a response are short and need no escape: those are tested and
  // copied in a few fixed-size moves.
  void String(std::string_view text) {
    const size_t n = text.size();
    if (n <= kShortText && static_cast<size_t>(end_ - p_) >= kShortText + 2 && ShortPlain(text.data(), n))
        [[likely]] {
      *p_ = '"';
      CopyShort(text.data(), n, p_ + 1);
      p_[n + 1] = '"';
      p_ += n + 2;
      return;
    }
    LongString(text);
  }
  // `"name":`.
  void Key(std::string_view name) {
    String(name);
    Raw(':');
  }
  // Any value but Written(); a text value's bytes are copied, or taken when it is given as an rvalue.
  void Value(const ResponseValue& value) {
    if (value.kind() == ResponseValue::Kind::kString) {
      String(value.string());
    } else {
      OtherValue(value);
    }
  }
  void Value(ResponseValue&& value) {
    if (value.kind() == ResponseValue::Kind::kString) {
      String(value.string());
    } else if (value.kind() == ResponseValue::Kind::kJson) {
      Append(std::move(value.json()));
    } else {
      OtherValue(value);
    }
  }
  // Adds other's bytes at the end, leaving other empty.
  void Append(JsonText&& other);
  // Drops the bytes from size on.
  void Truncate(size_t size);
  // Appends every byte to out, freeing the chunks as it goes, and leaves this empty; the bytes stay
  // counted, now for out's owner.
  void MoveTo(std::string& out);
  // The bytes as one string.
  [[nodiscard]] std::string Take();
  // Appends a copy of every byte to out.
  void CopyTo(JsonText& out) const;

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;  // of a chunk before the current one
    size_t capacity = 0;
  };

  void Ensure(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) [[unlikely]]
      Grow(n);
  }
  void Grow(size_t n);
  // Ends the current chunk; the next write starts a new one.
  void Seal();
  // Counts what is not counted yet.
  void Settle();
  // Counts no more than the first size bytes.
  void TruncateCount(size_t size);
  void Release() noexcept;
  template <class Fn>
  void ForEachChunk(Fn&& fn) const;
  static constexpr size_t kShortText = 32;
  static bool NeedsEscape(uint64_t word) {
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    return escapes::kJson.AnyIn8(bytes);
  }
  static uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  // Whether a text of at most kShortText bytes needs no escape: tested on words that cover it between
  // them, overlapping, short texts padded with plain bytes.
  static bool ShortPlain(const char* s, size_t n) {
    constexpr uint64_t kPlainWord = 0x6161616161616161ULL;  // "aaaaaaaa"
    if (n >= 8) {
      if (NeedsEscape(Word(s)) || NeedsEscape(Word(s + n - 8))) return false;
      return n <= 16 || !(NeedsEscape(Word(s + 8)) || NeedsEscape(Word(s + n - 16)));
    }
    uint64_t w = kPlainWord;
    if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      w = uint64_t{a} | (uint64_t{b} << 32);
    } else if (n > 0) {
      w = (w & ~uint64_t{0xFFFFFF}) | static_cast<unsigned char>(s[0]) |
          (uint64_t{static_cast<unsigned char>(s[n / 2])} << 8) |
          (uint64_t{static_cast<unsigned char>(s[n - 1])} << 16);
    }
    return !NeedsEscape(w);
  }
  // Copies n <= kShortText bytes to out in fixed-size moves, without a call.
  static void CopyShort(const char* text, size_t n, char* out) {
    if (n > 16) {
      char head[16], tail[16];
      std::memcpy(head, text, 16);
      std::memcpy(tail, text + n - 16, 16);
      std::memcpy(out, head, 16);
      std::memcpy(out + n - 16, tail, 16);
    } else if (n >= 8) {
      const uint64_t head = Word(text), tail = Word(text + n - 8);
      std::memcpy(out, &head, 8);
      std::memcpy(out + n - 8, &tail, 8);
    } else if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, text, 4);
      std::memcpy(&tail, text + n - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + n - 4, &tail, 4);
    } else if (n > 0) {
      out[0] = text[0];
      out[n / 2] = text[n / 2];
      out[n - 1] = text[n - 1];
    }
  }
  void LongString(std::string_view text);
  void OtherValue(const ResponseValue& value);
  static void Copy(const char* text, size_t n, char* out) {
    if (n <= kShortText) {
      CopyShort(text, n, out);
    } else {
      std::memcpy(out, text, n);
    }
  }
  // Only into room made ahead.
  void Copy(const char* text, size_t n) {
    Copy(text, n, p_);
    p_ += n;
  }
  void EscapedRest(const char* run, const char* s, const char* end);

  std::vector<Chunk> sealed_;
  Chunk current_;
  char* p_ = nullptr;
  char* end_ = nullptr;
  size_t before_ = 0;  // bytes in sealed_
  ResponseBudget* budget_;
  size_t counted_ = 0;  // the first bytes, counted against budget_
};

// The text objects and lists are written into on this thread, or null.
[[nodiscard]] JsonText* CurrentJsonText();

// Makes text the current text of this thread for the object's lifetime (null: none), then restores the one
// before.
class ScopedJsonText {
 public:
  explicit ScopedJsonText(JsonText* text);
  ~ScopedJsonText();
  ScopedJsonText(const ScopedJsonText&) = delete;
  ScopedJsonText& operator=(const ScopedJsonText&) = delete;

 private:
  JsonText* saved_;
};

// One object written in place: members in collection order, each value as it comes. A null in a non-null
// member makes the object null: Finish then cuts the text back to where the object began.
class ObjectWriter {
 public:
  explicit ObjectWriter(JsonText& out) : out_(out), start_(out.size()) { out_.Raw('{'); }

  // The next member's name; its value follows with Value.
  void Key(const CollectedField& field) {
    if (members_++ != 0) out_.Raw(',');
    if (field.json_member.empty()) {
      out_.Key(field.response_name());
    } else {
      out_.Raw(field.json_member);
    }
  }
  void Value(ResponseValue&& value, bool non_null) {
    if (value.kind() == ResponseValue::Kind::kWritten) return;
    if (value.IsNull()) {
      if (non_null) ++invalid_;
      out_.Raw("null");
      return;
    }
    out_.Value(std::move(value));
  }
  // Written(), or the null value when a non-null member came out null.
  [[nodiscard]] ResponseValue Finish();

 private:
  JsonText& out_;
  const size_t start_;
  uint32_t members_ = 0;
  uint32_t invalid_ = 0;
};

// What a value written by produce() comes to when there is no current text: produce() runs with a text of
// its own (counted against ctx's budget) as the current one, and a value it wrote there is given as that
// text. With a current text, produce() is called as it is.
template <class Produce>
ResponseValue InTextOfItsOwn(const Context& ctx, Produce&& produce) {
  if (CurrentJsonText() != nullptr) return produce();
  JsonText own(GetResponseBudget(ctx));
  ResponseValue value;
  {
    const ScopedJsonText scope(&own);
    value = produce();
  }
  if (value.kind() != ResponseValue::Kind::kWritten) return value;
  return ResponseValue::Json(std::move(own));
}

}  // namespace platform::graphql
