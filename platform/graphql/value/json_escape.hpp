#pragma once
// The string escapes of every JSON text the runtime writes: the quote, the backslash and control
// characters escaped (\n, \r, \t, else \u00XX with capital hex digits), every other byte as it is.
#include <array>
#include <cstdint>
#include <cstring>

namespace platform::graphql::json_escape {

// Bytes that a JSON string holds as they are.
inline constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (size_t c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The longest escape WriteEscape writes.
inline constexpr size_t kMaxEscape = 6;

// Whether any of the 8 bytes at p needs an escape, tested on all of them at once.
inline bool AnyIn8(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t w;
  std::memcpy(&w, p, 8);
  const auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
  return (control | zero_byte(w ^ (kOnes * '"')) | zero_byte(w ^ (kOnes * '\\'))) != 0;
}

// Writes the escape of c, a byte that is not plain, at p; gives the end of what it wrote.
inline char* WriteEscape(char* p, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *p++ = '\\';
  switch (c) {
    case '"':
      *p++ = '"';
      break;
    case '\\':
      *p++ = '\\';
      break;
    case '\n':
      *p++ = 'n';
      break;
    case '\r':
      *p++ = 'r';
      break;
    case '\t':
      *p++ = 't';
      break;
    default:
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 0xF];
  }
  return p;
}

}  // namespace platform::graphql::json_escape
