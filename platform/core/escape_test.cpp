/*
 * Checks the escape rules in two ways. A table gives the exact output of each rule set for chosen
 * texts, and a sweep then puts every byte value at every position of a 20-byte text, comparing the
 * result with the escape of that byte alone. The sweep relies on the table for what an escape
 * looks like, and itself shows only that the block-wise scan changes nothing.
 */
#include "platform/core/escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string Escaped(std::string_view text, const EscapeRules& rules) {
  std::string out;
  AppendEscaped(out, text, rules);
  return out;
}

TEST(Escape, EachSetOfRules) {
  struct Case {
    const EscapeRules* rules;
    std::string text;
    std::string escaped;
  };
  using namespace escapes;
  // The length is passed because the text begins with a zero byte, at which a plain C string would
  // end.
  const std::string controls("\x00\x01\b\t\n\f\r\x1b\x1f\x7f", 10);
  const Case cases[] = {
      {&kJson, "a\"b\\c/<&>", "a\\\"b\\\\c/<&>"},
      {&kJson, controls, "\\u0000\\u0001\\u0008\\t\\n\\u000C\\r\\u001B\\u001F\x7f"},
      {&kJson, "caf\xc3\xa9 \xff \xe2\x80\xa8", "caf\xc3\xa9 \xff \xe2\x80\xa8"},
      {&kJsonForWeb, "a\"b\\c/<&>", "a\\\"b\\\\c/\\u003c\\u0026\\u003e"},
      {&kJsonForWeb, controls, "\\u0000\\u0001\\b\\t\\n\\f\\r\\u001b\\u001f\x7f"},
      {&kJsonForWeb, "caf\xc3\xa9 \xff \xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa",
       "caf\xc3\xa9 \\ufffd \\u2028\\u2029\xe2\x80\xaa"},
      {&kJsonForWeb, "\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xe2\x82",
       "\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd|"
       "\\ufffd\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd"},
      {&kWrittenJsonForWeb, R"({"a":"<b>&\n\"x\""})", R"({"a":"\u003cb\u003e\u0026\n\"x\""})"},
      {&kWrittenJsonForWeb, "\"\xe2\x80\xa8\xf0\x9f\x98\x80\"", "\"\\u2028\xf0\x9f\x98\x80\""},
      {&kLogField, "a \"b\" \\c\nd", "a \"b\" \\c\\nd"},
      {&kLogField, controls, "\\x00\\x01\\x08\\x09\\n\\x0c\\x0d\\x1b\\x1f\\x7f"},
      {&kLogField, "caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
      {&kDiagnostic, "a\"b\\c\n\x01", "a\\\"b\\\\c\\n\\x01"},
      {&kDiagnostic, controls, "\\x00\\x01\\x08\\t\\n\\x0c\\r\\x1b\\x1f\\x7f"},
      {&kJson, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.text, *c.rules), c.escaped) << c.escaped;

  std::string quoted;
  AppendQuoted(quoted, "say \"hi\"", kJson);
  EXPECT_EQ(quoted, R"("say \"hi\"")");
}

// Long texts are read eight bytes at a time: any byte, anywhere in a plain run, is escaped as it is
// when it stands alone.
TEST(Escape, EightAtATimeAsOneByOne) {
  using namespace escapes;
  for (const EscapeRules* rules : {&kJson, &kJsonForWeb, &kWrittenJsonForWeb, &kLogField, &kDiagnostic}) {
    for (int byte = 0; byte < 256; ++byte) {
      // A byte from 0x80 up is invalid UTF-8 alone and stays so among the fillers, since 'p' is no
      // continuation byte; the two results can therefore be compared.
      const std::string alone(1, static_cast<char>(byte));
      const std::string escaped = Escaped(alone, *rules);
      // Twenty bytes make two blocks of eight and a tail of four: a byte at 3 stops the first
      // block test, one at 10 the second, and one at 18 is met in the tail, read singly.
      for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, 'p');
        text[at] = static_cast<char>(byte);
        EXPECT_EQ(Escaped(text, *rules), std::string(at, 'p') + escaped + std::string(19 - at, 'p'))
            << byte << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace platform
