/*
 * Compares both text forms with exact strings, using tables of times built in two ways. At sets
 * the fields directly, while the civil lambda starts from the wall-clock reading wanted and
 * derives the instant from it. The expected texts therefore depend on the date conversions in both
 * directions as well as on the formatting.
 */
#include "platform/core/time_format.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Stores the fields as given, without checking that zone and offset agree, so a case can pair any
// name with any offset.
Time At(std::int64_t seconds, std::int32_t nanos, std::int32_t offset, std::string zone) {
  Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset_seconds = offset;
  t.zone = std::move(zone);
  return t;
}

// 2024-05-01 10:00:00 UTC.
constexpr std::int64_t kMay1 = 1714557600;

// After the zero time, every case shares the same second, so only the offset moves the clock: 9:30
// west turns 10:00 into 00:30 on the same day. An offset of 5:30:17 shows its 17 seconds in the
// clock reading but prints as +0530.
TEST(TimeFormat, Timestamp) {
  struct Case {
    Time time;
    // The views point at string literals, which outlive the table.
    std::string_view text;
  };
  const Case cases[] = {
      {Time{}, "0001-01-01 00:00:00 +0000 UTC"},
      {At(kMay1, 0, 0, "UTC"), "2024-05-01 10:00:00 +0000 UTC"},
      {At(kMay1, 120'000'000, 0, "UTC"), "2024-05-01 10:00:00.12 +0000 UTC"},
      {At(kMay1, 1, 0, "UTC"), "2024-05-01 10:00:00.000000001 +0000 UTC"},
      {At(kMay1, 999'999'999, 7200, "CEST"), "2024-05-01 12:00:00.999999999 +0200 CEST"},
      {At(kMay1, 0, 3600, ""), "2024-05-01 11:00:00 +0100 +0100"},
      {At(kMay1, 0, -(9 * 3600 + 30 * 60), ""), "2024-05-01 00:30:00 -0930 -0930"},
      {At(kMay1, 0, 5 * 3600 + 30 * 60 + 17, "IST"), "2024-05-01 15:30:17 +0530 IST"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimestamp(c.time), c.text);
}

// Every fraction length, years outside four digits, offsets beyond two hour digits, long zone names.
TEST(TimeFormat, TimestampDigitsAtTheEdges) {
  // The offset is subtracted when the instant is built and added back when it is formatted, so
  // each of these cases must print 23:59:58 on its given date, whatever its offset.
  const auto civil = [](std::int64_t year, int month, int day, std::int32_t nanos, std::int32_t offset,
                        std::string zone) {
    const CivilTime c{year, month, day, 23, 59, 58, nanos};
    return At(Time::UnixSecondsFromCivil(c, offset), nanos, offset, std::move(zone));
  };
  struct Case {
    Time time;
    std::string_view text;
  };
  // Years below 1000 are padded to four digits, the minus sign comes on top of those four, and
  // 10000 and 123456 widen the field. An offset of -30 seconds holds no whole minute and prints as
  // +0000. The last name is longer than 24 bytes and so takes the path that appends to a string.
  const Case cases[] = {
      {At(kMay1, 100'000'000, 0, "UTC"), "2024-05-01 10:00:00.1 +0000 UTC"},
      {At(kMay1, 123'000'000, 0, "UTC"), "2024-05-01 10:00:00.123 +0000 UTC"},
      {At(kMay1, 123'400'000, 0, "UTC"), "2024-05-01 10:00:00.1234 +0000 UTC"},
      {At(kMay1, 123'450'000, 0, "UTC"), "2024-05-01 10:00:00.12345 +0000 UTC"},
      {At(kMay1, 123'456'000, 0, "UTC"), "2024-05-01 10:00:00.123456 +0000 UTC"},
      {At(kMay1, 123'456'700, 0, "UTC"), "2024-05-01 10:00:00.1234567 +0000 UTC"},
      {At(kMay1, 123'456'780, 0, "UTC"), "2024-05-01 10:00:00.12345678 +0000 UTC"},
      {At(kMay1, 123'456'789, 0, "UTC"), "2024-05-01 10:00:00.123456789 +0000 UTC"},
      {At(kMay1, 10, 0, "UTC"), "2024-05-01 10:00:00.00000001 +0000 UTC"},
      {civil(999, 12, 31, 0, 0, "UTC"), "0999-12-31 23:59:58 +0000 UTC"},
      {civil(42, 3, 4, 5, -3600, ""), "0042-03-04 23:59:58.000000005 -0100 -0100"},
      {civil(0, 2, 29, 0, 0, "UTC"), "0000-02-29 23:59:58 +0000 UTC"},
      {civil(-1, 1, 1, 0, 0, "UTC"), "-0001-01-01 23:59:58 +0000 UTC"},
      {civil(9999, 12, 31, 0, 0, "UTC"), "9999-12-31 23:59:58 +0000 UTC"},
      {civil(10000, 1, 1, 0, 0, "UTC"), "10000-01-01 23:59:58 +0000 UTC"},
      {civil(123456, 6, 7, 0, 45 * 60, ""), "123456-06-07 23:59:58 +0045 +0045"},
      {civil(2024, 5, 1, 0, 100 * 3600, ""), "2024-05-01 23:59:58 +10000 +10000"},
      {civil(2024, 5, 1, 0, -30, ""), "2024-05-01 23:59:58 +0000 +0000"},
      {civil(2024, 5, 1, 0, 3600, "Zone With A Name Longer Than The Buffer"),
       "2024-05-01 23:59:58 +0100 Zone With A Name Longer Than The Buffer"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimestamp(c.time), c.text);
}

// Half a second and 6 nanoseconds both vanish, since this form cuts the fraction and never rounds.
// The NST case shows its offset where the other form would show the name.
TEST(TimeFormat, Rfc3339) {
  struct Case {
    Time time;
    std::string_view text;
  };
  // In the last case the wall clock reads 03:04:05 one minute west of UTC, so the instant is
  // 03:05:05 UTC and the text must come back as the local reading with -00:01.
  const Case cases[] = {
      {At(kMay1, 0, 0, "UTC"), "2024-05-01T10:00:00Z"},
      {At(kMay1, 500'000'000, 7200, ""), "2024-05-01T12:00:00+02:00"},
      {At(kMay1, 0, -(3 * 3600 + 30 * 60), "NST"), "2024-05-01T06:30:00-03:30"},
      {Time{}, "0001-01-01T00:00:00Z"},
      {At(Time::UnixSecondsFromCivil({10000, 1, 2, 3, 4, 5, 0}, 0), 6, 0, "UTC"), "10000-01-02T03:04:05Z"},
      {At(Time::UnixSecondsFromCivil({987, 1, 2, 3, 4, 5, 0}, -60), 0, -60, ""), "0987-01-02T03:04:05-00:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRfc3339(c.time), c.text);
}

}  // namespace
}  // namespace platform
