#pragma once
// How a time is stored in a datetime column: "2006-01-02 15:04:05.999999999-07:00", in the zone
// the time carries, fraction without trailing zeros, "+00:00" for UTC.
#include <cstddef>
#include <string_view>

#include "platform/core/time.hpp"

namespace models {

struct TimeText {
  char data[48];
  std::size_t size = 0;
  [[nodiscard]] std::string_view view() const { return {data, size}; }
  operator std::string_view() const { return view(); }  // NOLINT: binds as text
};

[[nodiscard]] TimeText FormatStoredTime(const platform::Time& time);

// Also reads the form with "T", without offset (UTC), without seconds, the date alone, and any of
// them with a trailing "Z". Anything else reads as the zero time.
[[nodiscard]] platform::Time ParseStoredTime(std::string_view text);

}  // namespace models
