#pragma once
// The string escapes of every JSON text the runtime writes, for writers that escape into a buffer of
// their own: the rules of platform::escapes::kJson (the quote, the backslash and control characters
// escaped, \n, \r, \t, else \u00XX with capital hex digits; every other byte as it is).
#include <array>
#include <cstddef>

#include "platform/core/escape.hpp"

namespace platform::graphql::json_escape {

// Bytes that a JSON string holds as they are.
inline constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (std::size_t c = 0; c < 256; ++c) plain[c] = escapes::kJson.Form(static_cast<unsigned char>(c)) == 0;
  return plain;
}();

// The longest escape WriteEscape writes.
inline constexpr std::size_t kMaxEscape = platform::kMaxEscape;

// Whether any of the 8 bytes at p needs an escape, tested on all of them at once.
inline bool AnyIn8(const char* p) { return escapes::kJson.AnyIn8(p); }

// Writes the escape of c, a byte that is not plain, at p; gives the end of what it wrote.
inline char* WriteEscape(char* p, unsigned char c) { return platform::WriteEscape(p, c, escapes::kJson); }

}  // namespace platform::graphql::json_escape
