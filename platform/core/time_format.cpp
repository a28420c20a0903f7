/*
 * Writes a time's date, clock and offset digit by digit into a buffer on the stack. Each helper
 * takes the position to write at and returns the one just past its text, so the calls run in
 * output order. The helpers check no bounds, so the buffer has to cover the longest text. Both
 * formatters read their fields from Civil(), which has already applied the offset.
 */
#include "platform/core/time_format.hpp"

#include <cstdint>
#include <cstring>

#include "platform/core/digits.hpp"

namespace platform {
namespace {

char* Year(char* p, std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    const auto y = static_cast<unsigned>(year);
    return WriteTwoDigits(WriteTwoDigits(p, y / 100), y % 100);
  }
  std::uint64_t magnitude = static_cast<std::uint64_t>(year);
  if (year < 0) {
    *p++ = '-';
    // Negating as unsigned also works for the lowest 64-bit value, which has no positive
    // counterpart. Year -1 gives 1, padded to -0001.
    magnitude = 0 - magnitude;
  }
  return WriteDigits(p, magnitude, 4);
}

char* DateTime(char* p, const CivilTime& c, char separator) {
  p = Year(p, c.year);
  *p++ = '-';
  p = WriteTwoDigits(p, static_cast<unsigned>(c.month));
  *p++ = '-';
  p = WriteTwoDigits(p, static_cast<unsigned>(c.day));
  *p++ = separator;
  p = WriteTwoDigits(p, static_cast<unsigned>(c.hour));
  *p++ = ':';
  p = WriteTwoDigits(p, static_cast<unsigned>(c.minute));
  *p++ = ':';
  return WriteTwoDigits(p, static_cast<unsigned>(c.second));
}

// Offsets are shown to the minute; seconds of an offset are dropped.
char* Offset(char* p, std::int32_t offset_seconds, bool colon) {
  // Division truncates toward zero: -34200 seconds give -570 minutes and print as -0930, while -30
  // seconds give 0 and so take the plus sign.
  std::int32_t minutes = offset_seconds / 60;
  if (minutes < 0) {
    *p++ = '-';
    minutes = -minutes;
  } else {
    *p++ = '+';
  }
  const auto hours = static_cast<unsigned>(minutes / 60);
  // From 100 hours on the field widens instead of losing digits: 360000 seconds print as +10000.
  p = hours < 100 ? WriteTwoDigits(p, hours) : WriteDigits(p, hours, 2);
  if (colon) *p++ = ':';
  return WriteTwoDigits(p, static_cast<unsigned>(minutes % 60));
}

// Nine digits with the trailing zeros dropped.
char* Fraction(char* p, std::uint32_t nanos) {
  // The remainder keeps the leading digit within 0 to 9. For 120000000 that digit is 1 and rest is
  // 20000000, written as the pairs 20, 00, 00, 00 and then cut back to 12. The cut stops at the
  // first digit, so one digit is left even for zero.
  nanos %= 1'000'000'000;
  *p = static_cast<char>('0' + nanos / 100'000'000);
  std::uint32_t rest = nanos % 100'000'000;
  char* q = WriteTwoDigits(p + 1, rest / 1'000'000);
  q = WriteTwoDigits(q, rest / 10'000 % 100);
  q = WriteTwoDigits(q, rest / 100 % 100);
  q = WriteTwoDigits(q, rest % 100);
  while (q > p + 1 && q[-1] == '0') --q;
  return q;
}

// Enough for the longest texts: a signed 12-digit year, a fraction and two offsets of 6-digit hours.
constexpr std::size_t kFixedRoom = 96;

}  // namespace

std::string FormatTimestamp(const Time& time) {
  const CivilTime c = time.Civil();
  // The extra 24 bytes are for the zone name and match the length tested below; a longer name goes
  // through a string instead.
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
  // The offset alone decides on Z; the zone's name plays no part.
  if (time.offset_seconds == 0) {
    *p++ = 'Z';
  } else {
    p = Offset(p, time.offset_seconds, true);
  }
  return std::string(buffer, p);
}

}  // namespace platform
