#pragma once
// Decimal digits written straight into a buffer, for the fixed-width fields of time texts: the callers
// know the room they need, so nothing is allocated and no format string is read.
#include <cstdint>
#include <cstring>

namespace platform {

// "00" to "99": two digits per table read instead of a division per digit.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of value, which is below 100; gives the end of what it wrote.
inline char* WriteTwoDigits(char* p, unsigned value) {
  std::memcpy(p, kDigitPairs + 2 * value, 2);
  return p + 2;
}

// At least width digits, zero-filled on the left; gives the end of what it wrote.
inline char* WriteDigits(char* p, std::uint64_t value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

}  // namespace platform
