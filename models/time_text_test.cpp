/*
 * Checks the stored form of times in both directions and the StoredTime that wraps it. Tables pair
 * a text with the instant it stands for, written as kBase plus or minus the difference, so each
 * expected value can be worked out by hand. Equality of times takes the zone's name into account,
 * which is why some tests compare single fields and others build a named zone on purpose.
 */
#include "models/time_text.hpp"

#include <gtest/gtest.h>

namespace models {
namespace {

using platform::Time;

// 2006-01-02 15:04:05 UTC.
constexpr std::int64_t kBase = 1136214245;

// seconds counts from the Unix epoch in UTC, whatever the offset. To show 15:04:05 at +01:00 the
// caller passes kBase - 3600.
Time Zoned(std::int64_t seconds, std::int32_t nanos, std::int32_t offset, std::string zone) {
  Time t = Time::FromOffset(seconds, nanos, offset);
  t.zone = std::move(zone);
  return t;
}

TEST(TimeTextTest, Writes) {
  struct Case {
    Time time;
    std::string text;
  };
  // The rows with an offset shift the instant the opposite way, so the clock still shows 15:04:05:
  // seven hours are added for -07:00, and 19800 seconds taken off for +05:30.
  const Case cases[] = {
      {Time::FromOffset(kBase, 0, 0), "2006-01-02 15:04:05+00:00"},
      {Time::FromOffset(kBase, 120000000, 0), "2006-01-02 15:04:05.12+00:00"},
      {Time::FromOffset(kBase, 999999999, 0), "2006-01-02 15:04:05.999999999+00:00"},
      {Time::FromOffset(kBase, 1, 0), "2006-01-02 15:04:05.000000001+00:00"},
      {Time::FromOffset(kBase + 7 * 3600, 0, -7 * 3600), "2006-01-02 15:04:05-07:00"},
      {Time::FromOffset(kBase - 19800, 500, 19800), "2006-01-02 15:04:05.0000005+05:30"},
      // The zone's name does not matter, its offset does.
      {Zoned(kBase - 3600, 0, 3600, "CET"), "2006-01-02 15:04:05+01:00"},
      {Time(), "0001-01-01 00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatStoredTime(c.time).view(), c.text);
  }
}

TEST(TimeTextTest, Reads) {
  struct Case {
    std::string text;
    Time time;
  };
  // Parts left out count as zero. Without seconds the instant is 5 below kBase; the date alone is
  // 15 * 3600 + 4 * 60 + 5 = 54245 below it. The tenth fraction digit is cut off, not rounded, and
  // "-00:00" equals UTC. The 2004 row shows that a leap day is accepted.
  const Case cases[] = {
      {"2006-01-02 15:04:05+00:00", Time::FromOffset(kBase, 0, 0)},
      {"2006-01-02 15:04:05.123456789-07:00", Time::FromOffset(kBase + 7 * 3600, 123456789, -7 * 3600)},
      {"2006-01-02 15:04:05.5+05:30", Time::FromOffset(kBase - 19800, 500000000, 19800)},
      {"2006-01-02T15:04:05+02:00", Time::FromOffset(kBase - 7200, 0, 7200)},
      {"2006-01-02 15:04:05", Time::FromOffset(kBase, 0, 0)},
      {"2006-01-02T15:04:05.25", Time::FromOffset(kBase, 250000000, 0)},
      {"2006-01-02 15:04", Time::FromOffset(kBase - 5, 0, 0)},
      {"2006-01-02T15:04", Time::FromOffset(kBase - 5, 0, 0)},
      {"2006-01-02", Time::FromOffset(kBase - 15 * 3600 - 4 * 60 - 5, 0, 0)},
      {"2006-01-02T15:04:05Z", Time::FromOffset(kBase, 0, 0)},
      {"2006-01-02Z", Time::FromOffset(kBase - 15 * 3600 - 4 * 60 - 5, 0, 0)},
      {"2006-01-02 15:04:05.1234567891", Time::FromOffset(kBase, 123456789, 0)},
      {"2004-02-29 00:00:00-00:00", Time::FromOffset(1078012800, 0, 0)},
      {"0001-01-01 00:00:00+00:00", Time()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseStoredTime(c.text), c.time);
  }
}

TEST(TimeTextTest, AnythingElseIsTheZeroTime) {
  // Near misses of the accepted forms. An offset needs seconds before it and a colon inside it, a
  // single "Z" is dropped, and nothing may follow the offset. The bare number fails after 1136 is
  // taken as the year, since the next character is not a dash.
  const char* cases[] = {
      "",
      "yesterday",
      "06-01-02",
      "2006-1-02",
      "2006-13-02",
      "2006-00-02",
      "2006-02-30",
      "2005-02-29",
      "2006-01-02 24:00",
      "2006-01-02 15:60",
      "2006-01-02 15:04:60",
      "2006-01-02 15:04+02:00",
      "2006-01-02 15:04:05 +02:00",
      "2006-01-02 15:04:05+0200",
      "2006-01-02 15:04:05+02",
      "2006-01-02 15:04:05.",
      "2006-01-02 15:04:05+02:00:00",
      "2006-01-02x15:04:05",
      "2006-01-02 15:04:05 UTC",
      "2006-01-02 15:04:05ZZ",
      "1136214245",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(ParseStoredTime(text).IsZero());
    // Comparing with a default Time also covers what equality sees beyond the instant, such as the
    // zone's name.
    EXPECT_EQ(ParseStoredTime(text), Time());
  }
}

TEST(TimeTextTest, TimeOfTheClockReadsBackAsTheSameInstantWithItsOffset) {
  Time now = Time::Now();
  Time back = ParseStoredTime(FormatStoredTime(now).view());
  // Compared field by field because the text carries the offset but not the zone's name, so the
  // two whole values may differ.
  EXPECT_EQ(back.seconds, now.seconds);
  EXPECT_EQ(back.nanos, now.nanos);
  EXPECT_EQ(back.offset_seconds, now.offset_seconds);
  // A time read back is named "UTC" at offset 0 and has an empty name at any other offset.
  EXPECT_EQ(back.zone, now.offset_seconds == 0 ? "UTC" : "");
}

// A column's text stands for the instant it reads as, in every use: the instant, zero or not, equality
// with the instant itself, and the text written back, which is the stored form whatever form was read.
TEST(TimeTextTest, AColumnTextIsReadWhenAsked) {
  struct Case {
    std::string text;
    Time time;
    std::string written;
  };
  const Case cases[] = {
      {"2006-01-02 15:04:05.123456789-07:00", Time::FromOffset(kBase + 7 * 3600, 123456789, -7 * 3600),
       "2006-01-02 15:04:05.123456789-07:00"},
      {"2006-01-02T15:04:05Z", Time::FromOffset(kBase, 0, 0), "2006-01-02 15:04:05+00:00"},
      {"2006-01-02", Time::FromOffset(kBase - 15 * 3600 - 4 * 60 - 5, 0, 0), "2006-01-02 00:00:00+00:00"},
      // Longer than a stored text ever is: read at once, to the same instant.
      {"2006-01-02 15:04:05.123456789000000000000000+05:30",
       Time::FromOffset(kBase - 19800, 123456789, 19800), "2006-01-02 15:04:05.123456789+05:30"},
      {"yesterday", Time(), "0001-01-01 00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const StoredTime stored = StoredTime::FromColumn(c.text);
    EXPECT_EQ(stored.Get(), c.time);
    EXPECT_EQ(stored.IsZero(), c.time.IsZero());
    // One side holds column text and the other an instant, so this compares across the two forms.
    EXPECT_EQ(stored, StoredTime(c.time));
    // Writing goes through the instant, so the "T" and "Z" forms come back in the stored form and
    // unreadable text comes back as year 1.
    EXPECT_EQ(FormatStoredTime(stored).view(), c.written);
  }
  // An instant set in memory keeps its zone's name, which no column text carries.
  const Time named = Zoned(kBase - 3600, 0, 3600, "CET");
  EXPECT_EQ(StoredTime(named).Get().zone, "CET");
  // Instant and offset agree here; only the name "CET" against an empty one makes them unequal.
  EXPECT_FALSE(StoredTime(named) == StoredTime::FromColumn("2006-01-02 15:04:05+01:00"));
  EXPECT_TRUE(StoredTime().IsZero());
}

}  // namespace
}  // namespace models
