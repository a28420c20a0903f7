/*
 * Reads JSON text into a Value and writes a Value back as JSON. Reading tries Boost.JSON first; if
 * that gives no value, nlohmann reads the same text again from the start and decides the result or
 * the error. Both parsers send their events through a thin adapter to a ValueBuilder, which holds
 * the rules on depth, repeated members and number text, so these do not depend on the parser. Each
 * attempt has its own builder, so nothing of a failed one remains.
 */
#include "platform/graphql/input_value/json.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/core/escape.hpp"

namespace platform::graphql {
namespace {

// Builds a Value from parser events, whichever parser sends them. The members of each open object and
// the items of each open list gather in buffers kept per level, so a container is allocated once, at its
// full size, when it closes, and its siblings reuse the buffers.
class ValueBuilder {
 public:
  // The options are kept by reference and must outlive the builder.
  explicit ValueBuilder(const JsonReadOptions& options) : options_(options) { levels_.reserve(8); }

  bool Null() { return Add(Value::Null()); }
  bool Boolean(bool b) { return Add(Value::Boolean(b)); }
  bool Number(std::string text) {
    // With integers_as_values the sign of a negative zero is dropped; other spellings, such as
    // -0.0, stay as sent.
    if (options_.integers_as_values && text == "-0") text = "0";
    return Add(Value::JsonNumber(std::move(text)));
  }
  bool String(std::string s) { return Add(Value::String(std::move(s))); }
  // The key waits in its own level until the value is complete. In {"a":{"b":1}} the outer level
  // still holds "a" while the inner one works with "b".
  void Key(std::string k) { levels_[depth_ - 1].key = std::move(k); }
  bool OpenObject() { return Open(false); }
  bool OpenList() { return Open(true); }
  bool Close() {
    // The depth drops before Add runs, so the finished container lands in its parent, or becomes
    // the root at depth 0. The reference stays valid because Add never grows levels_.
    Level& level = levels_[--depth_];
    Value done;
    if (level.list) {
      done = Value::List(ValueList(std::make_move_iterator(level.items.begin()),
                                   std::make_move_iterator(level.items.end())));
      // clear() keeps the capacity, which is what the next list at this depth reuses.
      level.items.clear();
    } else {
      done = Value::Object(ValueObject(std::vector<ValueObject::Entry>(
          std::make_move_iterator(level.members.begin()), std::make_move_iterator(level.members.end()))));
      level.members.clear();
      // Places left behind would send the keys of the next object at this depth to the wrong
      // members.
      if (!level.index.empty()) level.index.clear();
    }
    return Add(std::move(done));
  }
  void Fail(std::string error) {
    // The first error wins, so a nesting message is not replaced by a later one.
    if (error_.empty()) error_ = std::move(error);
  }

  // Call it once, at the end, since it moves the root or the error out. Empty input leaves no
  // root, and a container still open leaves a depth above 0; both fail even when ok is true.
  Result<Value> Finish(bool ok) {
    if (!ok || !root_ || depth_ != 0) {
      if (error_.empty()) error_ = "invalid JSON";
      return Error(std::move(error_));
    }
    return std::move(*root_);
  }

 private:
  struct Level {
    bool list = false;
    std::vector<Value> items;
    std::vector<ValueObject::Entry> members;
    std::string key;
    std::unordered_map<std::string, size_t> index;  // for large objects only
  };
  // An object's first 16 members are compared one by one. The 17th key builds the index, which
  // keeps large objects from taking quadratic time.
  static constexpr size_t kIndexFrom = 16;
  static constexpr size_t kFirstCapacity = 16;  // most containers fit, so a buffer grows once or never

  // Exactly kMaxJsonDepth containers may be open at once; one more fails and stops the parser.
  bool Open(bool list) {
    if (depth_ >= kMaxJsonDepth) {
      Fail("JSON nesting exceeds " + std::to_string(kMaxJsonDepth) + " levels");
      return false;
    }
    // A level is added just the first time its depth is reached; later containers at that depth
    // take it over with its buffers.
    if (depth_ == levels_.size()) levels_.emplace_back();
    levels_[depth_++].list = list;
    return true;
  }

  // Puts a finished value where it belongs: the root, the end of the open list, or the open object
  // under the key last set.
  bool Add(Value v) {
    if (depth_ == 0) {
      root_ = std::move(v);
      return true;
    }
    Level& top = levels_[depth_ - 1];
    if (top.list) {
      if (top.items.capacity() == 0) top.items.reserve(kFirstCapacity);
      top.items.push_back(std::move(v));
      return true;
    }
    auto& members = top.members;
    if (members.capacity() == 0) members.reserve(kFirstCapacity);
    // By default {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}: the first place with the last value.
    // With keep_repeated_members all three entries stay, in order.
    if (!options_.keep_repeated_members) {
      if (members.size() < kIndexFrom) {
        for (auto& [key, value] : members) {
          if (key == top.key) {
            value = std::move(v);
            return true;
          }
        }
      } else {
        if (top.index.empty()) {
          for (size_t i = 0; i < members.size(); ++i) top.index.emplace(members[i].first, i);
        }
        // The key is copied here because the append below still has to move it into the member.
        auto [it, inserted] = top.index.emplace(top.key, members.size());
        if (!inserted) {
          members[it->second].second = std::move(v);
          return true;
        }
      }
    }
    members.emplace_back(std::move(top.key), std::move(v));
    return true;
  }

  const JsonReadOptions& options_;
  std::vector<Level> levels_;  // the open ones first; deeper ones stay for their buffers
  size_t depth_ = 0;
  std::optional<Value> root_;
  std::string error_;
};

// Boost.JSON's parser hands over each number's text as it reads it, and scans several times faster
// than nlohmann's. It refuses all that nlohmann refuses; what it refuses besides (a byte order mark, an
// exponent too long for it) and the texts of errors are left to nlohmann.
class BoostEvents {
 public:
  // The parser requires these four limits from its handler; the largest size_t amounts to no
  // limit.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  using Code = boost::json::error_code;
  using Text = boost::json::string_view;

  explicit BoostEvents(ValueBuilder& builder) : b_(builder) {}

  bool on_document_begin(Code&) { return true; }
  bool on_document_end(Code&) { return true; }
  bool on_object_begin(Code& ec) { return Check(b_.OpenObject(), ec); }
  bool on_object_end(std::size_t, Code& ec) { return Check(b_.Close(), ec); }
  bool on_array_begin(Code& ec) { return Check(b_.OpenList(), ec); }
  bool on_array_end(std::size_t, Code& ec) { return Check(b_.Close(), ec); }
  // Keys, strings and numbers may come in pieces. They can share part_ because one text ends
  // before the next begins.
  bool on_key_part(Text s, std::size_t, Code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(Text s, std::size_t, Code&) {
    b_.Key(Whole(s));
    return true;
  }
  bool on_string_part(Text s, std::size_t, Code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(Text s, std::size_t, Code& ec) { return Check(b_.String(Whole(s)), ec); }
  bool on_number_part(Text s, Code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t, Text s, Code& ec) { return Check(b_.Number(Whole(s)), ec); }
  bool on_uint64(std::uint64_t, Text s, Code& ec) { return Check(b_.Number(Whole(s)), ec); }
  bool on_double(double d, Text s, Code& ec) {
    std::string text = Whole(s);
    // nlohmann refuses a number whose correctly rounded value is not finite; Boost's own rounding may
    // differ from it next to the largest double.
    if (!std::isfinite(d) || std::fabs(d) > 1.79e308) {
      // strtod settles just the borderline cases, so ordinary numbers skip the second conversion.
      // An infinite result, as for 1e400, refuses the text here and leaves the error to nlohmann.
      if (!std::isfinite(std::strtod(text.c_str(), nullptr))) return Check(false, ec);
    }
    return Check(b_.Number(std::move(text)), ec);
  }
  bool on_bool(bool b, Code& ec) { return Check(b_.Boolean(b), ec); }
  bool on_null(Code& ec) { return Check(b_.Null(), ec); }
  bool on_comment_part(Text, Code& ec) { return Check(false, ec); }
  bool on_comment(Text, Code& ec) { return Check(false, ec); }

 private:
  static bool Check(bool ok, Code& ec) {
    // Boost expects a handler that returns false to set the error code. Which code does not
    // matter, as ReadJsonByBoost drops it.
    if (!ok) ec = boost::json::error::syntax;
    return ok;
  }
  // The last piece of a text, with the pieces before it.
  std::string Whole(Text last) {
    if (part_.empty()) return std::string(last.data(), last.size());
    part_.append(last.data(), last.size());
    std::string whole = std::move(part_);
    // A moved-from string has unspecified content, and the next text relies on part_ being empty.
    part_.clear();
    return whole;
  }

  ValueBuilder& b_;
  std::string part_;
};

// Passes nlohmann's events on to the builder; a false from any of them stops the parse.
class NlohmannEvents : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit NlohmannEvents(ValueBuilder& builder) : b_(builder) {}

  bool null() override { return b_.Null(); }
  bool boolean(bool b) override { return b_.Boolean(b); }
  // The events carry an integer's value, whose decimal form is its text: JSON integers have no plus
  // and no leading zero. Only "-0" reaches the signed event as 0; "0" comes unsigned.
  bool number_integer(number_integer_t n) override { return b_.Number(n == 0 ? "-0" : Decimal(n)); }
  bool number_unsigned(number_unsigned_t n) override { return b_.Number(Decimal(n)); }
  // An integer too large for 64 bits also arrives here, and passing on the text keeps all its
  // digits.
  bool number_float(number_float_t, const string_t& text) override { return b_.Number(text); }
  bool string(string_t& s) override { return b_.String(std::move(s)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return b_.OpenObject(); }
  bool key(string_t& k) override {
    b_.Key(std::move(k));
    return true;
  }
  bool end_object() override { return b_.Close(); }
  bool start_array(std::size_t) override { return b_.OpenList(); }
  bool end_array() override { return b_.Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    b_.Fail(ex.what());
    return false;
  }

 private:
  template <class N>
  static std::string Decimal(N n) {
    // The longest 64-bit integers take 20 characters, sign included.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, end);
  }

  ValueBuilder& b_;
};

}  // namespace

namespace detail {

// None means no more than that Boost did not produce a value; the text may still be valid JSON, so
// the caller must ask nlohmann.
std::optional<Value> ReadJsonByBoost(std::string_view text, const JsonReadOptions& options) {
  ValueBuilder builder(options);
  boost::json::parse_options limits;
  limits.max_depth = kMaxJsonDepth;
  boost::json::basic_parser<BoostEvents> parser(limits, builder);
  boost::json::error_code ec;
  // The false says that no more text follows, so a number at the very end is complete.
  const std::size_t read = parser.write_some(false, text.data(), text.size(), ec);
  // Text left after the document, as in "1 x", counts as a refusal unless the options allow it.
  if (ec || !parser.done() || (!options.allow_trailing_text && read != text.size())) return std::nullopt;
  Result<Value> value = builder.Finish(true);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

// The last argument of sax_parse is its strict flag, which makes text after the document an error.
Result<Value> ReadJsonByNlohmann(std::string_view text, const JsonReadOptions& options) {
  ValueBuilder builder(options);
  NlohmannEvents events(builder);
  const bool ok = nlohmann::json::sax_parse(
      text.begin(), text.end(), &events, nlohmann::json::input_format_t::json, !options.allow_trailing_text);
  return builder.Finish(ok);
}

}  // namespace detail

Result<Value> ReadJson(std::string_view text, const JsonReadOptions& options) {
  if (std::optional<Value> value = detail::ReadJsonByBoost(text, options)) return std::move(*value);
  return detail::ReadJsonByNlohmann(text, options);
}

void AppendJsonString(std::string& out, std::string_view text) { AppendQuoted(out, text, escapes::kJson); }

// Appends compact JSON to out, keeping what is already there, and recurses once per nesting level.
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
      // Numbers go out as their stored text, so 1.50 read from JSON is written as 1.50 again.
      out.append(value.text());
      return;
    case Value::Kind::kString:
    case Value::Kind::kEnum:
      // JSON has no enums, so an enum value is written as a string and reads back as one.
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
