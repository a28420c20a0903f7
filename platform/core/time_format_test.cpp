#include "platform/core/time_format.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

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

TEST(TimeFormat, Timestamp) {
  struct Case {
    Time time;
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

TEST(TimeFormat, Rfc3339) {
  struct Case {
    Time time;
    std::string_view text;
  };
  const Case cases[] = {
      {At(kMay1, 0, 0, "UTC"), "2024-05-01T10:00:00Z"},
      {At(kMay1, 500'000'000, 7200, ""), "2024-05-01T12:00:00+02:00"},
      {At(kMay1, 0, -(3 * 3600 + 30 * 60), "NST"), "2024-05-01T06:30:00-03:30"},
      {Time{}, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRfc3339(c.time), c.text);
}

}  // namespace
}  // namespace platform
