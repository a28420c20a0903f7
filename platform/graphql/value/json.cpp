/*
 * Turns JSON text into a Value tree and writes a Value tree back as JSON text. Reading is event
 * driven: the parser calls ValueBuilder, which keeps the open containers on a stack and hands each
 * finished value to its parent, or to the root when nothing is open. Numbers take a second path,
 * since their original digits are fetched by a cursor that moves over the same input in step with
 * the events. Writing is a recursive walk that appends to one caller-owned string.
 */
#include "platform/graphql/value/json.hpp"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <vector>

#include "platform/graphql/value/json_escape.hpp"

namespace platform::graphql {
namespace {

// The SAX events carry an integer's value, not its text; the text is found by walking the input beside
// the parser: numbers arrive in text order, and outside strings only a number starts with "-" or a digit.
class NumberTexts {
 public:
  explicit NumberTexts(std::string_view text) : text_(text) {}

  // Must be called exactly once per number event, in order; a missed or extra call would give
  // every later number the wrong digits. For [1,"2",3] the calls return 1 and then 3, because the
  // quoted 2 is skipped.
  std::string Next() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        SkipString();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const size_t start = pos_;
        ++pos_;
        while (pos_ < text_.size() && IsNumberChar(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
      } else {
        ++pos_;
      }
    }
    return "0";
  }

 private:
  static bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  }
  void SkipString() {
    // A backslash moves two characters, so an escaped quote does not end the string. The position
    // may pass the end of the input, which is why the loops test it before reading.
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ValueBuilder(std::string_view text) : numbers_(text) {}

  bool null() override { return Add(Value::Null()); }
  bool boolean(bool b) override { return Add(Value::Boolean(b)); }
  // The parsed value is ignored in all three number events. An integer too large for 64 bits
  // arrives as a float, yet keeps its full digits this way.
  bool number_integer(number_integer_t) override { return Add(Value::JsonNumber(numbers_.Next())); }
  bool number_unsigned(number_unsigned_t) override { return Add(Value::JsonNumber(numbers_.Next())); }
  bool number_float(number_float_t, const string_t&) override {
    return Add(Value::JsonNumber(numbers_.Next()));
  }
  bool string(string_t& s) override { return Add(Value::String(std::move(s))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(Value::Object()); }
  bool key(string_t& k) override {
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Value::List()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  // An error stored by a callback, such as the depth limit, takes precedence over the general
  // message.
  Result<Value> Finish(bool ok) {
    if (!ok || !root_) {
      if (error_.empty()) error_ = "invalid JSON";
      return Error(error_);
    }
    return std::move(*root_);
  }

 private:
  struct Frame {
    Value value;
    // Kept per frame, so the parent's pending key survives while a nested container is being
    // filled.
    std::string key;
    std::unordered_map<std::string, size_t> index;  // for large objects only
  };
  static constexpr size_t kIndexFrom = 16;

  bool Open(Value container) {
    // Tested before the push, so at most kMaxJsonDepth containers are open at once. Returning
    // false stops the parser.
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = "JSON nesting exceeds " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    stack_.push_back(Frame{std::move(container), {}, {}});
    return true;
  }

  bool Close() {
    Value done = std::move(stack_.back().value);
    // The frame must be popped before Add, so that the finished container goes to its parent and
    // not into itself.
    stack_.pop_back();
    return Add(std::move(done));
  }

  bool Add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (top.value.kind() == Value::Kind::kList) {
      top.value.list().push_back(std::move(v));
      return true;
    }
    ValueObject& object = top.value.object();
    // Below 16 members a lookup scans the object. The 17th key first builds the index from the
    // existing 16, then enters itself at position 16, where Append will put it.
    if (object.size() < kIndexFrom) {
      if (Value* existing = object.Find(top.key)) {
        *existing = std::move(v);
        return true;
      }
    } else {
      if (top.index.empty()) {
        for (size_t i = 0; i < object.size(); ++i) top.index.emplace(object.entries()[i].first, i);
      }
      auto [it, inserted] = top.index.emplace(top.key, object.size());
      // A repeated key keeps its first position but takes the last value: {"a":1,"b":2,"a":3}
      // gives a=3, b=2.
      if (!inserted) {
        (object.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(v);
        return true;
      }
    }
    object.Append(std::move(top.key), std::move(v));
    return true;
  }

  NumberTexts numbers_;
  std::vector<Frame> stack_;
  std::optional<Value> root_;
  std::string error_;
};

}  // namespace

Result<Value> ReadJson(std::string_view text) {
  ValueBuilder builder(text);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  return builder.Finish(ok);
}

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* run = text.data();
  const char* const end = run + text.size();
  const char* s = run;
  while (end - s >= 8 && !json_escape::AnyIn8(s)) s += 8;
  // Continues bytewise from the first block of eight that needs escaping, or from the short tail.
  // The skipped bytes are still pending, as run has not moved.
  for (; s < end; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (json_escape::kPlain[c]) continue;
    // Flushes the plain bytes before the escape. For a"b this writes a, then the escaped quote,
    // and the final append writes b.
    out.append(run, static_cast<size_t>(s - run));
    run = s + 1;
    char escape[json_escape::kMaxEscape];
    out.append(escape, static_cast<size_t>(json_escape::WriteEscape(escape, c) - escape));
  }
  out.append(run, static_cast<size_t>(end - run));
  out.push_back('"');
}

void AppendJson(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      out.append("null");
      return;
    case Value::Kind::kBoolean:
      out.append(value.boolean() ? "true" : "false");
      return;
    case Value::Kind::kInt:
    case Value::Kind::kFloat:
      // Written unquoted from the stored text, so no digits change through conversion.
      out.append(value.text());
      return;
    case Value::Kind::kString:
    case Value::Kind::kEnum:
      AppendJsonString(out, value.text());
      return;
    case Value::Kind::kList: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value.list()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJson(out, item);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::kObject: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.object()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsonString(out, key);
        out.push_back(':');
        AppendJson(out, member);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string ToJson(const Value& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

}  // namespace platform::graphql
