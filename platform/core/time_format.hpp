#pragma once
// Text forms of a time, written in the zone the time carries (never converted).
#include <string>

#include "platform/core/time.hpp"

namespace platform {

// "2006-01-02 15:04:05.123 -0700 MST": the fraction without trailing zeros and left out when zero;
// the zone's abbreviation last, or the offset again for a zone known only by its offset.
[[nodiscard]] std::string FormatTimestamp(const Time& time);

// RFC 3339 without fraction: "2006-01-02T15:04:05Z" in UTC, "2006-01-02T15:04:05+02:00" elsewhere.
[[nodiscard]] std::string FormatRfc3339(const Time& time);

}  // namespace platform
