#include "platform/core/time_format.hpp"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// "00" to "99": two digits per table read instead of a division per digit.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* Two(char* p, unsigned value) {
  std::memcpy(p, kPairs + 2 * value, 2);
  return p + 2;
}

// At least `width` digits, zero-filled; the rare values that do not fit the fast paths.
char* Padded(char* p, std::uint64_t value, int width) {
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

char* Year(char* p, std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    const auto y = static_cast<unsigned>(year);
    return Two(Two(p, y / 100), y % 100);
  }
  std::uint64_t magnitude = static_cast<std::uint64_t>(year);
  if (year < 0) {
    *p++ = '-';
    magnitude = 0 - magnitude;
  }
  return Padded(p, magnitude, 4);
}

char* DateTime(char* p, const CivilTime& c, char separator) {
  p = Year(p, c.year);
  *p++ = '-';
  p = Two(p, static_cast<unsigned>(c.month));
  *p++ = '-';
  p = Two(p, static_cast<unsigned>(c.day));
  *p++ = separator;
  p = Two(p, static_cast<unsigned>(c.hour));
  *p++ = ':';
  p = Two(p, static_cast<unsigned>(c.minute));
  *p++ = ':';
  return Two(p, static_cast<unsigned>(c.second));
}

// Offsets are shown to the minute; seconds of an offset are dropped.
char* Offset(char* p, std::int32_t offset_seconds, bool colon) {
  std::int32_t minutes = offset_seconds / 60;
  if (minutes < 0) {
    *p++ = '-';
    minutes = -minutes;
  } else {
    *p++ = '+';
  }
  const auto hours = static_cast<unsigned>(minutes / 60);
  p = hours < 100 ? Two(p, hours) : Padded(p, hours, 2);
  if (colon) *p++ = ':';
  return Two(p, static_cast<unsigned>(minutes % 60));
}

// Nine digits with the trailing zeros dropped.
char* Fraction(char* p, std::uint32_t nanos) {
  nanos %= 1'000'000'000;
  *p = static_cast<char>('0' + nanos / 100'000'000);
  std::uint32_t rest = nanos % 100'000'000;
  char* q = Two(p + 1, rest / 1'000'000);
  q = Two(q, rest / 10'000 % 100);
  q = Two(q, rest / 100 % 100);
  q = Two(q, rest % 100);
  while (q > p + 1 && q[-1] == '0') --q;
  return q;
}

// Enough for the longest texts: a signed 12-digit year, a fraction and two offsets of 6-digit hours.
constexpr std::size_t kFixedRoom = 96;

}  // namespace

std::string FormatTimestamp(const Time& time) {
  const CivilTime c = time.Civil();
  char buffer[kFixedRoom + 24];
  char* p = DateTime(buffer, c, ' ');
  if (c.nanos != 0) {
    *p++ = '.';
    p = Fraction(p, static_cast<std::uint32_t>(c.nanos));
  }
  *p++ = ' ';
  p = Offset(p, time.offset_seconds, false);
  *p++ = ' ';
  if (time.zone.empty()) {
    p = Offset(p, time.offset_seconds, false);
  } else if (time.zone.size() <= 24) {
    std::memcpy(p, time.zone.data(), time.zone.size());
    p += time.zone.size();
  } else {
    std::string out;
    out.reserve(static_cast<std::size_t>(p - buffer) + time.zone.size());
    out.append(buffer, p).append(time.zone);
    return out;
  }
  return std::string(buffer, p);
}

std::string FormatRfc3339(const Time& time) {
  char buffer[kFixedRoom];
  char* p = DateTime(buffer, time.Civil(), 'T');
  if (time.offset_seconds == 0) {
    *p++ = 'Z';
  } else {
    p = Offset(p, time.offset_seconds, true);
  }
  return std::string(buffer, p);
}

}  // namespace platform
