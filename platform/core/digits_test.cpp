/*
 * Checks the digit writers through the end pointer they return: they write no terminator, so the
 * text compared runs from the start of the buffer to that pointer.
 */
#include "platform/core/digits.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Digits, ZeroFilledToWidth) {
  struct Case {
    std::uint64_t value;
    int width;
    std::string_view text;
  };
  const Case cases[] = {
      {0, 0, "0"},
      {0, 1, "0"},
      {0, 4, "0000"},
      {7, 2, "07"},
      {42, 2, "42"},
      {123, 2, "123"},  // a value wider than the field keeps every digit
      {2024, 4, "2024"},
      {10000, 4, "10000"},
      {1'000'000'000, 9, "1000000000"},
      {18'446'744'073'709'551'615u, 4, "18446744073709551615"},
      {5, -1, "5"},
  };
  for (const Case& c : cases) {
    // Room for the longest case, the 20 digits of the largest 64-bit value.
    char buffer[32];
    const char* end = WriteDigits(buffer, c.value, c.width);
    EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), c.text) << c.value;
  }
}

TEST(Digits, EveryPair) {
  for (unsigned v = 0; v < 100; ++v) {
    char buffer[2];
    ASSERT_EQ(WriteTwoDigits(buffer, v), buffer + 2);
    // WriteDigits at width 2 is the reference for the pair table: 7 must give "07" both by
    // division and by lookup.
    char padded[4];
    const char* end = WriteDigits(padded, v, 2);
    EXPECT_EQ(std::string_view(buffer, 2), std::string_view(padded, static_cast<std::size_t>(end - padded)));
  }
}

}  // namespace
}  // namespace platform
