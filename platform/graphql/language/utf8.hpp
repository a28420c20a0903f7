/*
 * Converts between UTF-8 bytes and code points, one at a time and without state. Decode reports
 * how many bytes it took, so a caller advances by that length; Append writes the matching byte
 * sequence to a string.
 */
#pragma once
// UTF-8 decoding for the lexer: an invalid or truncated sequence is one byte standing for U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::graphql::utf8 {

struct CodePoint {
  uint32_t value;
  uint32_t length;  // bytes taken
};

inline constexpr uint32_t kReplacement = 0xFFFD;

// Needs pos < s.size(), as the first byte is read unchecked. The length is at least 1 even for bad
// input, so a scanning loop moves on.
inline CodePoint Decode(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  // Checks the bound before reading, which is how a sequence cut off at the end becomes invalid.
  auto cont = [&](size_t i) {
    return pos + i < s.size() && (static_cast<unsigned char>(s[pos + i]) & 0xC0) == 0x80;
  };
  auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[pos + i]) & 0x3F); };
  // Lead bytes C0 and C1 are excluded because they could only encode values below 0x80 in overlong
  // form.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) return {((b0 & 0x1Fu) << 6) | at(1), 2};
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    uint32_t cp = ((b0 & 0x0Fu) << 12) | (at(1) << 6) | at(2);
    // Rejects overlong forms and surrogates. E2 82 AC passes as 0x2000 | 0x80 | 0x2C = U+20AC.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    uint32_t cp = ((b0 & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {kReplacement, 1};
}

// Picks the shortest form: U+00E9 becomes C3 A9.
inline void Append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace platform::graphql::utf8
