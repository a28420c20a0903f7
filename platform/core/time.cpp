// Civil-date arithmetic is ours on purpose: std::chrono's calendar years end at +-32767, while an
// instant here spans the whole 64-bit range of seconds and every one of them must format and read back.
#include "platform/core/time.hpp"

#include <chrono>
#include <ctime>

namespace platform {

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day) {
  // Years -32800 to about 2.7 million: Neri and Schneider's form in 32-bit unsigned arithmetic,
  // shifted by 82 eras so that every quantity stays positive; divisions by constants become
  // multiplications.
  constexpr std::int64_t kShift = 719468 + 146097 * 82;
  constexpr std::int64_t kLast = 1'000'000'000;
  if (z >= -kShift && z <= kLast) {
    const auto n = static_cast<std::uint32_t>(z + kShift);
    const std::uint32_t n1 = 4 * n + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t n2 = n1 % 146097 | 3;
    const std::uint64_t p2 = std::uint64_t{2939745} * n2;
    const auto year_of_century = static_cast<std::uint32_t>(p2 >> 32);
    const std::uint32_t day_of_year = static_cast<std::uint32_t>(p2) / 2939745 / 4;
    const std::uint32_t n3 = 2141 * day_of_year + 197913;
    const bool january_or_february = day_of_year >= 306;
    year = static_cast<std::int64_t>(100 * century + year_of_century) - 400 * 82 + january_or_february;
    month = static_cast<int>(n3 >> 16) - (january_or_february ? 12 : 0);
    day = static_cast<int>((n3 & 0xFFFF) / 2141) + 1;
    return;
  }
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

CivilTime Time::Civil() const {
  const std::int64_t local = seconds + offset_seconds;
  std::int64_t days = local / 86400;
  std::int64_t rem = local % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  CivilTime c;
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem % 3600 / 60);
  c.second = static_cast<int>(rem % 60);
  c.nanos = nanos;
  return c;
}

std::int64_t Time::UnixSecondsFromCivil(const CivilTime& c, std::int32_t offset_seconds) {
  return DaysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second -
         offset_seconds;
}

Time Time::Now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  Time t;
  t.seconds = ns / 1'000'000'000;
  t.nanos = static_cast<std::int32_t>(ns % 1'000'000'000);
  std::time_t secs = static_cast<std::time_t>(t.seconds);
  std::tm tm{};
  localtime_r(&secs, &tm);
  t.offset_seconds = static_cast<std::int32_t>(tm.tm_gmtoff);
  t.zone = tm.tm_zone != nullptr ? tm.tm_zone : "";
  // Zones without an abbreviation report their offset ("+03"): treat them as offset-only.
  if (!t.zone.empty() && (t.zone[0] == '+' || t.zone[0] == '-')) t.zone.clear();
  return t;
}

Time Time::FromOffset(std::int64_t seconds, std::int32_t nanos, std::int32_t offset_seconds) {
  Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset_seconds = offset_seconds;
  t.zone = offset_seconds == 0 ? "UTC" : "";
  return t;
}

}  // namespace platform
