#pragma once
// How text is written inside quotes and in log fields. A set of rules says, for each byte, whether it
// stands as it is or which escape stands for it: a backslash and a letter (\n), \u00XX, or \xNN.
// Rules that check UTF-8 also write each byte outside a valid sequence as \ufffd and U+2028 and U+2029
// as \u2028 and \u2029. One loop serves every set, eight bytes at a time where none needs a look.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class EscapeRules {
 public:
  // Per byte: 0 keeps it; 'u' writes \u00XX; 'x' writes \xNN; kUtf8 marks bytes from 0x80 that the
  // UTF-8 check reads; any other letter L writes \L.
  static constexpr char kUtf8 = '\x80';

  // escaped: each byte with its form; every other byte is kept. All bytes below 0x20 must have a form.
  constexpr EscapeRules(std::initializer_list<std::pair<unsigned char, char>> escaped, char other_controls,
                        bool upper_hex, bool checks_utf8)
      : upper_hex_(upper_hex), checks_utf8_(checks_utf8) {
    for (unsigned c = 0; c < 0x20; ++c) form_[c] = other_controls;
    for (const auto& [byte, form] : escaped) form_[byte] = form;
    if (checks_utf8) {
      for (unsigned c = 0x80; c < 256; ++c) form_[c] = kUtf8;
    }
    for (unsigned c = 0x20; c < 0x80; ++c) {
      if (form_[c] != 0 && specials_count_ < specials_.size()) specials_[specials_count_++] = c;
    }
  }

  [[nodiscard]] constexpr char Form(unsigned char c) const { return form_[c]; }
  [[nodiscard]] constexpr bool upper_hex() const { return upper_hex_; }
  [[nodiscard]] constexpr bool checks_utf8() const { return checks_utf8_; }

  // Whether any of the 8 bytes at p needs more than to be copied, tested on all of them at once.
  [[nodiscard]] bool AnyIn8(const char* p) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::uint64_t hit = (w - kOnes * 0x20) & ~w & kHigh;  // a byte below 0x20
    if (checks_utf8_) hit |= w & kHigh;
    for (std::size_t i = 0; i < specials_count_; ++i) hit |= zero_byte(w ^ (kOnes * specials_[i]));
    return hit != 0;
  }

 private:
  std::array<char, 256> form_{};
  std::array<unsigned char, 8> specials_{};  // the bytes from 0x20 to 0x7F that have a form
  std::size_t specials_count_ = 0;
  bool upper_hex_;
  bool checks_utf8_;
};

namespace escapes {

// JSON as the GraphQL runtime writes it: the quote, the backslash, \n, \r and \t, other controls as
// \u00XX with capital hex digits; every other byte as it is.
inline constexpr EscapeRules kJson({{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}}, 'u',
                                   true, false);

// JSON safe inside HTML and event streams: also \b and \f, "<", ">" and "&" as \u003c, \u003e and
// \u0026, lower-case hex digits, and the UTF-8 check.
inline constexpr EscapeRules kJsonForWeb({{'"', '"'},
                                          {'\\', '\\'},
                                          {'\b', 'b'},
                                          {'\f', 'f'},
                                          {'\n', 'n'},
                                          {'\r', 'r'},
                                          {'\t', 't'},
                                          {'<', 'u'},
                                          {'>', 'u'},
                                          {'&', 'u'}},
                                         'u', false, true);

// The same safety for a JSON text that is already written: only "<", ">", "&" (which stand inside its
// strings alone), U+2028, U+2029 and bytes outside valid UTF-8 change.
inline constexpr EscapeRules kWrittenJsonForWeb({{'<', 'u'}, {'>', 'u'}, {'&', 'u'}}, 0, false, true);

// A field of a log line: a line break as \n, other controls and DEL as \xNN, so a field never starts
// a line of its own.
inline constexpr EscapeRules kLogField({{'\n', 'n'}, {0x7f, 'x'}}, 'x', false, false);

// A name quoted in a diagnostic: as a log field, with the quote, the backslash, \r and \t as well.
inline constexpr EscapeRules kDiagnostic(
    {{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {0x7f, 'x'}}, 'x', false, false);

}  // namespace escapes

// The longest escape of one byte.
inline constexpr std::size_t kMaxEscape = 6;

// Writes the escape of c, a byte below 0x80 whose form is not 0, at p; gives the end of what it wrote.
inline char* WriteEscape(char* p, unsigned char c, const EscapeRules& rules) {
  const char* hex = rules.upper_hex() ? "0123456789ABCDEF" : "0123456789abcdef";
  const char form = rules.Form(c);
  *p++ = '\\';
  if (form == 'u') {
    std::memcpy(p, "u00", 3);
    p += 3;
  } else if (form == 'x') {
    *p++ = 'x';
  } else {
    *p++ = form;
    return p;
  }
  *p++ = hex[c >> 4];
  *p++ = hex[c & 0xF];
  return p;
}

namespace escape_detail {

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none.
inline std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) -> unsigned char {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  const unsigned char c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return IsContinuation(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // Second byte ranges exclude overlong forms (E0) and surrogates (ED).
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return at(1) >= lo && at(1) <= hi && IsContinuation(at(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return at(1) >= lo && at(1) <= hi && IsContinuation(at(2)) && IsContinuation(at(3)) ? 4 : 0;
  }
  return 0;
}

}  // namespace escape_detail

// text with the rules' escapes. Inlined where it is called, so that each set's tests fold into the loop.
[[gnu::always_inline]] inline void AppendEscaped(std::string& out, std::string_view text,
                                                 const EscapeRules& rules) {
  using escape_detail::SequenceLength;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* run = begin;  // the bytes from here on are copied as they are, up to s
  const char* s = begin;
  const auto replace = [&](std::string_view escape, std::size_t length) {
    out.append(run, static_cast<std::size_t>(s - run)).append(escape);
    s += length;
    run = s;
  };
  while (s < end) {
    while (end - s >= 8 && !rules.AnyIn8(s)) s += 8;
    if (s == end) break;
    const auto c = static_cast<unsigned char>(*s);
    const char form = rules.Form(c);
    if (form == 0) {
      ++s;
    } else if (form != EscapeRules::kUtf8) {
      char escape[kMaxEscape];
      replace(std::string_view(escape, static_cast<std::size_t>(WriteEscape(escape, c, rules) - escape)), 1);
    } else if (const std::size_t n = SequenceLength(text, static_cast<std::size_t>(s - begin)); n == 0) {
      replace("\\ufffd", 1);
    } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 &&
               (static_cast<unsigned char>(s[2]) & 0xFE) == 0xA8) {
      replace(static_cast<unsigned char>(s[2]) == 0xA8 ? "\\u2028" : "\\u2029", 3);
    } else {
      s += n;
    }
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

// The same between double quotes.
[[gnu::always_inline]] inline void AppendQuoted(std::string& out, std::string_view text,
                                                const EscapeRules& rules) {
  out.push_back('"');
  AppendEscaped(out, text, rules);
  out.push_back('"');
}

}  // namespace platform
