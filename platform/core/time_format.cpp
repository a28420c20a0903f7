#include "platform/core/time_format.hpp"

#include <cstdint>

namespace platform {
namespace {

void AppendPadded(std::string& out, std::int64_t value, int width) {
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

void AppendDateTime(std::string& out, const CivilTime& c, char separator) {
  AppendPadded(out, c.year, 4);
  out.push_back('-');
  AppendPadded(out, c.month, 2);
  out.push_back('-');
  AppendPadded(out, c.day, 2);
  out.push_back(separator);
  AppendPadded(out, c.hour, 2);
  out.push_back(':');
  AppendPadded(out, c.minute, 2);
  out.push_back(':');
  AppendPadded(out, c.second, 2);
}

// Offsets are shown to the minute; seconds of an offset are dropped.
void AppendOffset(std::string& out, std::int32_t offset_seconds, bool colon) {
  std::int32_t minutes = offset_seconds / 60;
  if (minutes < 0) {
    out.push_back('-');
    minutes = -minutes;
  } else {
    out.push_back('+');
  }
  AppendPadded(out, minutes / 60, 2);
  if (colon) out.push_back(':');
  AppendPadded(out, minutes % 60, 2);
}

}  // namespace

std::string FormatTimestamp(const Time& time) {
  const CivilTime c = time.Civil();
  std::string out;
  out.reserve(40);
  AppendDateTime(out, c, ' ');
  if (c.nanos != 0) {
    char digits[9];
    std::int32_t n = c.nanos;
    for (int i = 8; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int len = 9;
    while (digits[len - 1] == '0') --len;
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(len));
  }
  out.push_back(' ');
  AppendOffset(out, time.offset_seconds, false);
  out.push_back(' ');
  if (time.zone.empty()) {
    AppendOffset(out, time.offset_seconds, false);
  } else {
    out.append(time.zone);
  }
  return out;
}

std::string FormatRfc3339(const Time& time) {
  std::string out;
  out.reserve(25);
  AppendDateTime(out, time.Civil(), 'T');
  if (time.offset_seconds == 0) {
    out.push_back('Z');
  } else {
    AppendOffset(out, time.offset_seconds, true);
  }
  return out;
}

}  // namespace platform
