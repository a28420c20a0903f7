/*
 * Checks the conversion between calendar dates and day counts from 1970-01-01, first against known
 * pairs, then by round trip over wide ranges. Further tests read the calendar fields of a Time, at
 * its default value and under UTC offsets. The tests share no state.
 */
#include "platform/core/time.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Time, CivilRoundTripAcrossEras) {
  struct Case {
    std::int64_t year;
    int month, day;
    std::int64_t days;
  };
  // 2000-03-01 is 10957 days to 1 January plus 31 + 29, so a missed leap day in a year divisible
  // by 400 shows here.
  const Case cases[] = {
      {1970, 1, 1, 0}, {2000, 3, 1, 11017}, {1969, 12, 31, -1}, {1, 1, 1, -719162}, {2024, 2, 29, 19782},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year;
    std::int64_t y;
    int m, d;
    CivilFromDays(c.days, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

// Dates of every era a stored time can reach, across the edges of the 32-bit fast path.
TEST(Time, CivilFromDaysIsAValidDateThatMapsBack) {
  const auto days_in_month = [](std::int64_t year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Only remainders of zero matter, so the rule also holds for negative years.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
  };
  const auto check = [&](std::int64_t days) {
    std::int64_t y;
    int m, d;
    CivilFromDays(days, y, m, d);
    // Must come before the day check, which indexes kDays with m - 1.
    ASSERT_TRUE(m >= 1 && m <= 12) << days;
    ASSERT_TRUE(d >= 1 && d <= days_in_month(y, m)) << days;
    ASSERT_EQ(DaysFromCivil(y, m, d), days) << days;
  };
  for (std::int64_t days = -800'000; days <= 3'000'000; ++days) check(days);
  // 9973 shares no factor with the 146097 days of a 400-year cycle, so samples keep landing on new
  // positions in it.
  for (std::int64_t days = -20'000'000; days <= 1'100'000'000; days += 9973) check(days);
  // The outer two edges, times 86400 seconds, still just fit in 64 bits.
  for (std::int64_t edge : {-12'699'422LL, 1'000'000'000LL, -106'751'991'167'300LL, 106'751'991'167'300LL}) {
    for (std::int64_t days = edge - 800; days <= edge + 800; ++days) check(days);
  }
}

TEST(Time, ZeroTimeIsYearOneUtc) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  CivilTime c = zero.Civil();
  EXPECT_EQ(c.year, 1);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(c.hour, 0);
  EXPECT_EQ(zero.zone, "UTC");
}

TEST(Time, CivilUsesTheTimesOwnOffset) {
  // 2024-05-01 12:00:00 +02:00 is 10:00 UTC.
  CivilTime noon{2024, 5, 1, 12, 0, 0, 0};
  std::int64_t secs = Time::UnixSecondsFromCivil(noon, 7200);
  Time t = Time::FromOffset(secs, 0, 7200);
  EXPECT_EQ(t.zone, "");
  EXPECT_EQ(t.Civil().hour, 12);
  // The same instant read at offset 0: 12 - 2 = 10.
  EXPECT_EQ(Time::FromOffset(secs, 0, 0).Civil().hour, 10);
  EXPECT_EQ(Time::FromOffset(secs, 0, 0).zone, "UTC");
  // Negative instants before 1970 keep a positive second-of-day.
  Time before = Time::FromOffset(-1, 0, 0);
  // Second -1 falls on day -1 at second 86399, which is 23:59:59.
  EXPECT_EQ(before.Civil().hour, 23);
  EXPECT_EQ(before.Civil().second, 59);
}

}  // namespace
}  // namespace platform
