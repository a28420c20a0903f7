#pragma once
// An instant with the zone it is shown in: what a stored time carries in memory.
#include <cstdint>
#include <string>

namespace platform {

struct CivilTime {
  std::int64_t year = 1;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int32_t nanos = 0;
};

struct Time {
  // Seconds since 1970-01-01 00:00:00 UTC; the zero time is 0001-01-01 00:00:00 UTC.
  static constexpr std::int64_t kZeroSeconds = -62135596800;

  std::int64_t seconds = kZeroSeconds;
  std::int32_t nanos = 0;           // 0..999,999,999
  std::int32_t offset_seconds = 0;  // east of UTC
  // The zone's abbreviation ("UTC", "CET"); empty for a zone known only by its offset.
  std::string zone = "UTC";

  [[nodiscard]] bool IsZero() const { return seconds == kZeroSeconds && nanos == 0; }
  // Same instant, same zone: what "equal" means for a round trip through storage.
  friend bool operator==(const Time&, const Time&) = default;

  // Now, to the nanosecond, in the process's local zone (its abbreviation included).
  static Time Now();
  // The same instant in a zone known only by its offset; a zero offset is UTC by name.
  static Time FromOffset(std::int64_t seconds, std::int32_t nanos, std::int32_t offset_seconds);

  // Date and clock time in this time's own zone.
  [[nodiscard]] CivilTime Civil() const;
  // The instant whose wall-clock reading in a zone of the given offset is `civil`.
  static std::int64_t UnixSecondsFromCivil(const CivilTime& civil, std::int32_t offset_seconds);
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

}  // namespace platform
