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
  EXPECT_EQ(Time::FromOffset(secs, 0, 0).Civil().hour, 10);
  EXPECT_EQ(Time::FromOffset(secs, 0, 0).zone, "UTC");
  // Negative instants before 1970 keep a positive second-of-day.
  Time before = Time::FromOffset(-1, 0, 0);
  EXPECT_EQ(before.Civil().hour, 23);
  EXPECT_EQ(before.Civil().second, 59);
}

}  // namespace
}  // namespace platform
