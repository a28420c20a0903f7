/*
 * Converts between instants and the text of a datetime column. Writing appends the civil fields of
 * a time to the fixed buffer of a TimeText. Reading consumes a view from the front, piece by
 * piece, and gives the zero time at the first piece that does not fit. StoredTime keeps short
 * column text as bytes and parses it on demand, so unreadable text surfaces as a zero time, not as
 * an error.
 */
#include "models/time_text.hpp"

#include <cstdint>
#include <cstring>

#include "platform/core/digits.hpp"

namespace models {
namespace {

// Reads exactly W digits. Inlined at each use: every stored record reads two or more times.
template <int W>
[[gnu::always_inline]] inline bool TakeDigits(std::string_view& text, int& value) {
  if (text.size() < static_cast<std::size_t>(W)) return false;
  int v = 0;
  for (int i = 0; i < W; ++i) {
    // A character below '0' wraps to a huge unsigned value, so the one comparison with 9 rejects
    // both sides of the digit range.
    unsigned digit = static_cast<unsigned>(text[i]) - '0';
    if (digit > 9) return false;
    v = v * 10 + static_cast<int>(digit);
  }
  // Both outputs change only after all W digits have passed; a failed call leaves them as they
  // were.
  value = v;
  text.remove_prefix(W);
  return true;
}

[[gnu::always_inline]] inline bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// month must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

TimeText FormatStoredTime(const platform::Time& time) {
  TimeText text;
  const platform::CivilTime c = time.Civil();
  char* p = text.data;
  std::int64_t year = c.year;
  if (year < 0) {
    *p++ = '-';
    year = -year;
  }
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(year), 4);
  *p++ = '-';
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(c.month), 2);
  *p++ = '-';
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(c.day), 2);
  *p++ = ' ';
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(c.hour), 2);
  *p++ = ':';
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(c.minute), 2);
  *p++ = ':';
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(c.second), 2);
  // The test for zero also guards the loop below, which would never end on 0. 120000000 loses
  // seven zeros and is written as 12 in 2 digits; 500 becomes 5 in 7 digits, ".0000005".
  if (c.nanos > 0) {
    *p++ = '.';
    int digits = 9;
    std::int32_t nanos = c.nanos;
    while (nanos % 10 == 0) {
      nanos /= 10;
      --digits;
    }
    p = platform::WriteDigits(p, static_cast<std::uint64_t>(nanos), digits);
  }
  std::int32_t offset = time.offset_seconds;
  *p++ = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(offset / 3600), 2);
  *p++ = ':';
  // 19800 seconds are 330 minutes, and 330 % 60 leaves 30, for "+05:30".
  p = platform::WriteDigits(p, static_cast<std::uint64_t>(offset / 60 % 60), 2);
  text.size = static_cast<std::size_t>(p - text.data);
  return text;
}

platform::Time ParseStoredTime(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  platform::CivilTime c;
  int year = 0;
  if (!TakeDigits<4>(text, year) || !Take(text, '-') || !TakeDigits<2>(text, c.month) || !Take(text, '-') ||
      !TakeDigits<2>(text, c.day)) {
    return {};
  }
  c.year = year;
  // The month is checked before DaysInMonth uses it as an index.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > DaysInMonth(year, c.month)) return {};
  std::int32_t offset = 0;
  if (!text.empty()) {
    if (!Take(text, ' ') && !Take(text, 'T')) return {};
    if (!TakeDigits<2>(text, c.hour) || !Take(text, ':') || !TakeDigits<2>(text, c.minute)) return {};
    if (c.hour > 23 || c.minute > 59) return {};
    if (!text.empty()) {
      // Seconds are needed before a fraction or an offset.
      if (!Take(text, ':') || !TakeDigits<2>(text, c.second) || c.second > 59) return {};
      if (Take(text, '.')) {
        int digits = 0;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
          // Digits after the ninth are consumed but not added, which truncates the fraction and
          // keeps nanos in range.
          if (digits < 9) c.nanos = c.nanos * 10 + (text.front() - '0');
          ++digits;
          text.remove_prefix(1);
        }
        if (digits == 0) return {};
        // Scales a short fraction to nanoseconds: ".25" gives 25 with 2 digits, then seven
        // multiplications make 250000000.
        for (int i = digits; i < 9; ++i) c.nanos *= 10;
      }
      if (!text.empty()) {
        // The sign has to be noted before Take removes it.
        bool negative = text.front() == '-';
        if (!Take(text, '+') && !Take(text, '-')) return {};
        int hours = 0, minutes = 0;
        if (!TakeDigits<2>(text, hours) || !Take(text, ':') || !TakeDigits<2>(text, minutes) || hours > 23 ||
            minutes > 59 || !text.empty()) {
          return {};
        }
        offset = (hours * 3600 + minutes * 60) * (negative ? -1 : 1);
      }
    }
  }
  return platform::Time::FromOffset(platform::Time::UnixSecondsFromCivil(c, offset), c.nanos, offset);
}

StoredTime StoredTime::FromColumn(std::string_view text) {
  // Longer text would overrun the 39 inline bytes. The longest form with a four-digit year takes
  // 35.
  if (text.size() > sizeof(Column::data)) return ParseStoredTime(text);
  StoredTime time;
  Column& column = std::get<Column>(time.value_);
  std::memcpy(column.data, text.data(), text.size());
  column.size = static_cast<unsigned char>(text.size());
  return time;
}

platform::Time StoredTime::Get() const {
  if (const auto* column = std::get_if<Column>(&value_)) {
    return ParseStoredTime({reinterpret_cast<const char*>(column->data), column->size});
  }
  return std::get<platform::Time>(value_);
}

bool StoredTime::IsZero() const {
  if (const auto* time = std::get_if<platform::Time>(&value_)) return time->IsZero();
  // Text that is present must still be parsed, because unreadable text counts as zero too.
  return std::get<Column>(value_).size == 0 || Get().IsZero();
}

TimeText FormatStoredTime(const StoredTime& time) { return FormatStoredTime(time.Get()); }

}  // namespace models
