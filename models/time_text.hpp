#pragma once
// How a time is stored in a datetime column: "2006-01-02 15:04:05.999999999-07:00", in the zone
// the time carries, fraction without trailing zeros, "+00:00" for UTC. And the time a stored record
// holds, which keeps the column's text until the instant is asked for.
#include <cstddef>
#include <string_view>
#include <variant>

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

// A time of a stored record: the text read from its column, read as an instant only when one is asked
// for (most reads never show a time), or an instant set in memory, by the store or an operation, with
// the zone it carries. The default is the zero time.
class StoredTime {
 public:
  StoredTime() = default;                                   // no text, which reads as the zero time
  StoredTime(const platform::Time& time) : value_(time) {}  // NOLINT: an instant is a stored time

  // A column's text, kept as it is; one too long to keep inline is read at once.
  [[nodiscard]] static StoredTime FromColumn(std::string_view text);

  // The instant: ParseStoredTime of the column's text, or the instant that was set.
  [[nodiscard]] platform::Time Get() const;
  [[nodiscard]] bool IsZero() const;

  // Same instant in the same zone, whichever form either side holds.
  friend bool operator==(const StoredTime& a, const StoredTime& b) { return a.Get() == b.Get(); }

 private:
  struct Column {
    Column() : size(0) {}  // NOLINT: bytes past size are never read
    unsigned char data[39];
    unsigned char size;
  };
  // The column first: records are made empty and then read into, and an empty text costs nothing.
  std::variant<Column, platform::Time> value_;
};

[[nodiscard]] TimeText FormatStoredTime(const StoredTime& time);

}  // namespace models
