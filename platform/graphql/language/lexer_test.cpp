/*
 * Tests the lexer by running whole texts through it and comparing readable strings. Lex drives
 * Next until the end or an error and writes each token with its line and column, so one expected
 * string checks kind, value and place together. One table holds texts that must lex without error,
 * the other texts that must fail with an exact message.
 */
#include "platform/graphql/language/lexer.hpp"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

namespace platform::graphql {
namespace {

struct Lexed {
  std::vector<std::string> tokens;  // "Kind value@line:column"
  std::string error;                // "message@line:column"
};

// Token values may point into the local arena, so they are written out as strings before it goes
// away on return.
Lexed Lex(std::string_view text) {
  std::pmr::monotonic_buffer_resource arena;
  Lexer lexer(text, "test", arena);
  Lexed out;
  for (;;) {
    const Token token = lexer.Next();
    // This test must come before the one for kEndOfFile, because a failed lexer returns that kind
    // too and the error would be missed.
    if (lexer.error()) {
      // Reading the first location is valid here because Lexer::Fail gives each error exactly one.
      const auto& e = *lexer.error();
      out.error =
          e.message + "@" + std::to_string(e.locations[0].line) + ":" + std::to_string(e.locations[0].column);
      return out;
    }
    if (token.kind == TokenKind::kEndOfFile) return out;
    out.tokens.push_back(TokenDescription(token) + "@" + std::to_string(token.line) + ":" +
                         std::to_string(token.column));
  }
}

struct TokenCase {
  std::string text;
  std::vector<std::string> tokens;
};

TEST(LexerTest, Tokens) {
  const std::vector<TokenCase> cases = {
      {"! $ & ( ) ... : = @ [ ] { | }",
       {"\"!\"@1:1", "\"$\"@1:3", "\"&\"@1:5", "\"(\"@1:7", "\")\"@1:9", "\"...\"@1:11", "\":\"@1:15",
        "\"=\"@1:17", "\"@\"@1:19", "\"[\"@1:21", "\"]\"@1:23", "\"{\"@1:25", "\"|\"@1:27", "\"}\"@1:29"}},
      {"_a9 B_", {"Name \"_a9\"@1:1", "Name \"B_\"@1:5"}},
      // Commas, tabs, the byte order mark and comments are ignored; \r\n is one line break.
      {"\xEF\xBB\xBF a,,b\t# c \"d\r\ne\r\rf\n",
       {"Name \"a\"@1:3", "Name \"b\"@1:6", "Name \"e\"@2:1", "Name \"f\"@4:1"}},
      {"0 -0 12 -34 1.5 1e10 1E+3 -1.25e-7 0.0",
       {"Int \"0\"@1:1", "Int \"-0\"@1:3", "Int \"12\"@1:6", "Int \"-34\"@1:9", "Float \"1.5\"@1:13",
        "Float \"1e10\"@1:17", "Float \"1E+3\"@1:22", "Float \"-1.25e-7\"@1:27", "Float \"0.0\"@1:36"}},
      {R"("" "a b" "\"\\\/\b\f\n\r\t")",
       {"String \"\"@1:1", "String \"a b\"@1:4", "String \"\"\\/\b\f\n\r\t\"@1:10"}},
      {R"("\u0041\u{1F600}\u{0}x" "\uD83D\uDE00")",
       {std::string("String \"A\xF0\x9F\x98\x80") + '\0' + "x\"@1:1", "String \"\xF0\x9F\x98\x80\"@1:25"}},
      // Columns count code points: the smiley is one column.
      {"\"\xF0\x9F\x98\x80\" z", {"String \"\xF0\x9F\x98\x80\"@1:1", "Name \"z\"@1:5"}},
      // Invalid UTF-8 inside a string reads as U+FFFD.
      {"\"a\xFF\"", {"String \"a\xEF\xBF\xBD\"@1:1"}},
      {"\"\"\"\n    hello\n      world\n    \"\"\"", {"BlockString \"hello\n  world\"@1:1"}},
      {"\"\"\"  first\n\n    second\n  \n\"\"\"", {"BlockString \"  first\n\nsecond\"@1:1"}},
      {"\"\"\"a \\\"\"\" b \\n\"\"\" x", {"BlockString \"a \"\"\" b \\n\"@1:1", "Name \"x\"@1:19"}},
      {"\"\"\"\r\n  a\r\n\"\"\" y", {"BlockString \"a\"@1:1", "Name \"y\"@3:5"}},
      {"\"\"\"   \n\t\n\"\"\"", {"BlockString \"\"@1:1"}},
  };
  for (const auto& c : cases) {
    const Lexed lexed = Lex(c.text);
    // The text is printed on failure, as the loop runs many cases in one test.
    EXPECT_EQ(lexed.error, "") << c.text;
    EXPECT_EQ(lexed.tokens, c.tokens) << c.text;
  }
}

struct ErrorCase {
  std::string text;
  std::string error;
};

TEST(LexerTest, Errors) {
  // The place is where reading stopped: "1.e1" fails at column 3, where a digit had to follow the
  // dot, while a bad escape is reported at its backslash. An unterminated block string points to
  // the end of the text, here 3:4 after two breaks and three letters. The escape with nine digits
  // is quoted without its brace because the reader gives up before reaching it.
  const std::vector<ErrorCase> cases = {
      {"0x1", "Syntax Error: Invalid number, expected digit but got: \"x\".@1:2"},
      {"1.e1", "Syntax Error: Invalid number, expected digit but got: \"e\".@1:3"},
      {"00", "Syntax Error: Invalid number, unexpected digit after 0: \"0\".@1:2"},
      {"1.", "Syntax Error: Invalid number, expected digit but got: <EOF>.@1:3"},
      {"- 1", "Syntax Error: Invalid number, expected digit but got: \" \".@1:2"},
      {"1.2.3", "Syntax Error: Invalid number, expected digit but got: \".\".@1:4"},
      {"12a", "Syntax Error: Invalid number, expected digit but got: \"a\".@1:3"},
      {"1e", "Syntax Error: Invalid number, expected digit but got: <EOF>.@1:3"},
      {"..", "Syntax Error: Unexpected character: \".\".@1:1"},
      {"?", "Syntax Error: Unexpected character: \"?\".@1:1"},
      {"\x07", "Syntax Error: Unexpected character: U+0007.@1:1"},
      {"\xE2\x82\xAC", "Syntax Error: Unexpected character: U+20AC.@1:1"},
      {"\xFF", "Syntax Error: Unexpected character: U+FFFD.@1:1"},
      {"'a'",
       "Syntax Error: Unexpected single quote character ('), did you mean to use a double quote (\")?@1:1"},
      {"\"abc", "Syntax Error: Unterminated string.@1:5"},
      {"\"ab\ncd\"", "Syntax Error: Unterminated string.@1:4"},
      {"\"\"\"abc\n\ndef", "Syntax Error: Unterminated string.@3:4"},
      {R"("\x")", "Syntax Error: Invalid character escape sequence: \"\\x\".@1:2"},
      {R"("\u12G4")", "Syntax Error: Invalid Unicode escape sequence: \"\\u12G4\".@1:2"},
      {R"("\uD83D")", "Syntax Error: Invalid Unicode escape sequence: \"\\uD83D\".@1:2"},
      {R"("\uDE00\uD83D")", "Syntax Error: Invalid Unicode escape sequence: \"\\uDE00\".@1:2"},
      {R"("\u{}")", "Syntax Error: Invalid Unicode escape sequence: \"\\u{}\".@1:2"},
      {R"("\u{110000}")", "Syntax Error: Invalid Unicode escape sequence: \"\\u{110000}\".@1:2"},
      {R"("\u{D800}")", "Syntax Error: Invalid Unicode escape sequence: \"\\u{D800}\".@1:2"},
      {R"("\u{000000041}")", "Syntax Error: Invalid Unicode escape sequence: \"\\u{000000041\".@1:2"},
      {"a\n  \xF0\x9F\x98\x80 ?", "Syntax Error: Unexpected character: U+1F600.@2:3"},
  };
  for (const auto& c : cases) {
    // Only the error is compared; tokens read before it are not checked.
    EXPECT_EQ(Lex(c.text).error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace platform::graphql
