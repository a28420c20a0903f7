#include "platform/core/ascii.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"BEARER", "bearer", true},
      {"user_ID", "USER_id", true},
      {"", "", true},
      {"a", "ab", false},
      // The bytes next to the letter ranges, and '@' / '`' one off 'A' / 'a', are not letters.
      {"@[", "`{", false},
      {"_", "\x7f", false},
      // No folding outside ASCII: UTF-8 of É and é differ, and so do the Latin-1 bytes.
      {"\xc3\x89", "\xc3\xa9", false},
      {"\xc9", "\xe9", false},
      {"K", "\xe2\x84\xaa", false},  // KELVIN SIGN, which Unicode folds to k
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFoldAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualFoldAscii(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(Ascii, LowersEveryLetterAndNothingElse) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string lowered = LowerAscii(all);
  ASSERT_EQ(lowered.size(), all.size());
  for (int c = 0; c < 256; ++c) {
    const char want = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
    EXPECT_EQ(lowered[static_cast<std::size_t>(c)], want) << c;
  }
}

}  // namespace
}  // namespace platform
