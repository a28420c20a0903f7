/*
 * Pins down query lookup with a table of cases, percent-decoding with single expectations, and how
 * Headers treats case, repeated names and line breaks.
 */
#include "platform/http/url.hpp"

#include <gtest/gtest.h>

#include "platform/http/headers.hpp"

namespace platform::http {
namespace {

TEST(QueryValue, DecodesTheFirstMatchingPair) {
  struct Case {
    const char* query;
    const char* name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"sessionId=abc123", "sessionId", "abc123"},
      {"a=1&sessionId=x%20y&sessionId=second", "sessionId", "x y"},
      {"q=a+b%2Bc", "q", "a b+c"},
      {"q%5B%5D=v", "q[]", "v"},
      {"flag", "flag", ""},
      {"flag=", "flag", ""},
      {"a=1", "b", std::nullopt},
      {"", "a", std::nullopt},
      {"a=%zz&a=good", "a", "good"},  // a malformed pair is skipped
      {"&&a=1&", "a", "1"},
      {"A=1", "a", std::nullopt},  // names are exact
  };
  // The query and name are printed on failure, since the rows share one expectation.
  for (const auto& c : cases) {
    EXPECT_EQ(QueryValue(c.query, c.name), c.want) << c.query << " / " << c.name;
  }
}

TEST(PercentDecode, KeepsPlusInPathsAndRejectsBrokenEscapes) {
  EXPECT_EQ(PercentDecode("/a+b%2Fc", false), "/a+b/c");
  EXPECT_EQ(PercentDecode("a+b", true), "a b");
  // Three ways to break an escape: one digit, no digit, and a character that is not hexadecimal.
  EXPECT_EQ(PercentDecode("%4", false), std::nullopt);
  EXPECT_EQ(PercentDecode("%", false), std::nullopt);
  EXPECT_EQ(PercentDecode("%g0", false), std::nullopt);
}

TEST(Headers, LookUpWithoutCaseAndSetReplacesAll) {
  Headers headers;
  headers.Add("Set-Cookie", "a");
  headers.Add("set-cookie", "b");
  // With two fields of one name, Get returns the one added first.
  EXPECT_EQ(headers.Get("SET-COOKIE"), "a");
  headers.Set("Set-Cookie", "c");
  ASSERT_EQ(headers.fields().size(), 1u);
  EXPECT_EQ(headers.Get("set-cookie"), "c");
  // The carriage return and the line feed each become a blank, hence two blanks in the result, and
  // the value cannot start a header line of its own.
  headers.Set("X-Evil", "a\r\nInjected: yes");
  EXPECT_EQ(headers.Get("x-evil"), "a  Injected: yes");
  headers.Delete("x-EVIL");
  EXPECT_FALSE(headers.Has("X-Evil"));
}

}  // namespace
}  // namespace platform::http
