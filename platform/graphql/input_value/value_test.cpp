/*
 * Holds input values to their texts: JSON read and written back, the reader's exact errors, the
 * writer's escapes, and GraphQL literals turned into values. Most expectations are compact JSON
 * from ToJson, so a change to the writer shows up in tests of the reader as well. The randomized
 * test instead calls the two parsers behind ReadJson directly and compares their values.
 */
#include "platform/graphql/input_value/value.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/input_value/from_ast.hpp"
#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql {
namespace {

TEST(ValueJsonTest, RoundTripsKeepNumberTexts) {
  // Each text is already in the writer's compact form, without white space, so it serves as its
  // own expected output. The -0 survives because integers_as_values is off by default.
  const std::vector<std::string> texts = {
      R"({"a":4.50,"b":12,"c":-0,"d":1e10,"e":12345678901234567890123,"f":[1,2.0,-1.5E-3],"g":null,"h":true})",
      R"([])",
      R"({})",
      R"("x\"1\\\u0001")",
      R"(0)",
      R"([[[{"k":[false]}]]])",
  };
  for (const auto& text : texts) {
    auto value = ReadJson(text);
    ASSERT_TRUE(value.ok()) << text << ": " << value.error().message;
    EXPECT_EQ(ToJson(*value), text);
  }
}

TEST(ValueJsonTest, NumbersAreMarkedAndTyped) {
  // The string comes first and holds digits and an escaped quote; none of them may be taken for
  // the number texts of the members after it.
  auto value = ReadJson(R"({"s":"12 -3 \"4","i":12,"f":4.50,"big":99999999999999999999,"neg":-7})");
  ASSERT_TRUE(value.ok());
  const ValueObject& o = value->object();
  EXPECT_EQ(o.Find("s")->kind(), Value::Kind::kString);
  EXPECT_EQ(o.Find("i")->kind(), Value::Kind::kInt);
  EXPECT_TRUE(o.Find("i")->is_json_number());
  EXPECT_EQ(o.Find("i")->ToInt64(), 12);
  EXPECT_EQ(o.Find("f")->kind(), Value::Kind::kFloat);
  EXPECT_EQ(o.Find("f")->text(), "4.50");
  EXPECT_EQ(o.Find("f")->ToDouble(), 4.5);
  EXPECT_EQ(o.Find("big")->text(), "99999999999999999999");
  // 99999999999999999999 is above the int64_t maximum of 9223372036854775807, so the conversion
  // gives none while the text stays whole.
  EXPECT_EQ(o.Find("big")->ToInt64(), std::nullopt);
  EXPECT_EQ(o.Find("neg")->text(), "-7");
  EXPECT_FALSE(Value::Int("5").is_json_number());
}

TEST(ValueJsonTest, RepeatedKeysKeepFirstPlaceAndLastValue) {
  auto small = ReadJson(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(ToJson(*small), R"({"a":3,"b":2})");
  std::string text = "{";
  // Members k0 to k39 and then k3 again make 41 in the text. 40 remain, and index 3 holds the
  // later value. The comma left by the last round joins the repeated member on.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"last\"}";
  auto large = ReadJson(text);
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large->object().size(), 40u);
  EXPECT_EQ(large->object().entries()[3].second, Value::String("last"));
}

TEST(ValueJsonTest, RefusesBadInputAndDeepNesting) {
  // "1 2" fails only because trailing text is refused by default; the other texts are malformed in
  // themselves.
  for (const std::string text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\xFF\"", "1 2"}) {
    EXPECT_FALSE(ReadJson(text).ok()) << text;
  }
  // The limit itself is allowed: 512 levels read and 513 do not.
  EXPECT_TRUE(ReadJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')).ok());
  auto deep = ReadJson(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "JSON nesting exceeds 512 levels");
  // A million open brackets must come back as an error; a reader that recursed for each one
  // without a limit could run out of stack.
  EXPECT_FALSE(ReadJson(std::string(1000000, '[')).ok());
}

// The parser's own words reach clients behind "json request body could not be decoded: ".
TEST(ValueJsonTest, ErrorTextsAndEdgesOfTheGrammar) {
  struct Case {
    std::string text;
    std::string result;  // the value written back, or the error text
  };
  const Case cases[] = {
      {"nope",
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing value - "
       "invalid literal; last read: 'no'"},
      {"",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"{\"a\" 1}",
       "[json.exception.parse_error.101] parse error at line 1, column 6: syntax error while parsing object "
       "separator - unexpected number literal; expected ':'"},
      {"1 2",
       "[json.exception.parse_error.101] parse error at line 1, column 3: syntax error while parsing value - "
       "unexpected number literal; expected end of input"},
      {"\"\xFF\"",
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing value - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"\xFF'"},
      {"{\"a\":\"\\ud800\"}",
       "[json.exception.parse_error.101] parse error at line 1, column 13: syntax error while parsing value "
       "- "
       "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: "
       "'\"\\ud800\"'"},
      {"[1e400]", "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {"1.7976931348623159e308",
       "[json.exception.out_of_range.406] number overflow parsing '1.7976931348623159e308'"},
      {"[1.7976931348623157e308,0e99999999999999999999,1e-400]",
       "[1.7976931348623157e308,0e99999999999999999999,1e-400]"},
      {"\"" + std::string(5000, 'x') + "\\n\"", "\"" + std::string(5000, 'x') + "\\n\""},
      {"\xEF\xBB\xBF {\"a\":[-0, 1E+2, 0.0e-0]}\n", "{\"a\":[-0,1E+2,0.0e-0]}"},
      {"[-9223372036854775808,-9223372036854775809,18446744073709551615,18446744073709551616]",
       "[-9223372036854775808,-9223372036854775809,18446744073709551615,18446744073709551616]"},
      {"\"\\u0000\\u00e9\\ud83d\\ude00\"", "\"\\u0000\xC3\xA9\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    auto value = ReadJson(c.text);
    // ToJson may run only on a value that was read, so the conditional picks the error text
    // otherwise.
    EXPECT_EQ(value.ok() ? ToJson(*value) : value.error().message, c.result) << c.text;
  }
}

// Boost.JSON reads first and nlohmann only what Boost refuses, so Boost must refuse all that nlohmann
// refuses and read the rest alike. Random edits of texts that touch every part of the grammar find
// where the two part ways.
TEST(ValueJsonTest, BothParsersAgree) {
  const std::string seeds[] = {
      R"({"a":[1,-0,2.5e3,"x\u00e9\ud83d\ude00",true,null,{"b":"\n"}],"c":-12.0E+1,"a":{}})",
      R"([18446744073709551616,-9223372036854775809,1e308,1.7976931348623157e308,0e5,1e-400])",
      "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
      R"(" \\ \/ \b \f \r \t \" ")",
  };
  // The edits draw on the grammar's own characters as well as control and non-ASCII bytes, so many
  // texts stay close to valid while others get broken UTF-8.
  constexpr std::string_view kBytes =
      "{}[]\":,0123456789-+.eE \t\n\r\\/ubfnrtlsaxTFN\x7f\x01\xc3\xa9\xed\xa0\x80\xf0\x9f\xff\xef\xbb\xbf";
  const JsonReadOptions modes[] = {{}, {.keep_repeated_members = true, .allow_trailing_text = true}};
  // The seed is fixed and the standard defines this generator's sequence. Taking remainders,
  // rather than a library distribution whose results vary between implementations, keeps a failing
  // text reproducible.
  std::mt19937 random(14);
  int boost_read = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string text = seeds[random() % std::size(seeds)];
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
      // The position may be one past the end, so an insertion can append; an erase or overwrite
      // there does nothing. Adding one also avoids a remainder by zero should the text be empty.
      const size_t at = random() % (text.size() + 1);
      const char byte = kBytes[random() % kBytes.size()];
      switch (random() % 3) {
        case 0:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text[at] = byte;
      }
    }
    for (const JsonReadOptions& mode : modes) {
      std::optional<Value> fast = detail::ReadJsonByBoost(text, mode);
      // A text that Boost refuses needs no comparison, since ReadJson then takes nlohmann's answer
      // anyway.
      if (!fast) continue;
      ++boost_read;
      Result<Value> slow = detail::ReadJsonByNlohmann(text, mode);
      ASSERT_TRUE(slow.ok()) << "only Boost reads " << text;
      // Equality covers kinds, number texts and member order, but not the JSON number mark.
      ASSERT_EQ(*fast, *slow) << text;
    }
  }
  EXPECT_GT(boost_read, 1000);  // the edits leave enough texts readable to compare
}

TEST(ValueJsonTest, WritesEnumsAsStringsAndEscapesControls) {
  Value v = Value::Object({{"e", Value::Enum("RED")}, {"t", Value::String("a\tb\n\x1F\xC3\xA9/")}});
  EXPECT_EQ(ToJson(v), "{\"e\":\"RED\",\"t\":\"a\\tb\\n\\u001F\xC3\xA9/\"}");
}

// Long texts are scanned eight bytes at a time: escapes inside and after a plain run, and at the end.
TEST(ValueJsonTest, StringEscapesAfterLongPlainRuns) {
  // The plain runs place the first escape around the block edges: "sixteen plain by" fills two
  // blocks, "eight ok" fills one, and "seventeen bytes.." leaves its control byte as the second
  // byte of the tail. The zero byte is added separately because a C string literal would end at
  // it.
  const std::pair<std::string, std::string> cases[] = {
      {"plain for long, \xC3\xA9 and then", "\"plain for long, \xC3\xA9 and then\""},
      {"sixteen plain by\"then \\ and \x7f", "\"sixteen plain by\\\"then \\\\ and \x7f\""},
      {std::string("eight ok") + '\0' + "\r", "\"eight ok\\u0000\\r\""},
      {"seventeen bytes..\x01", "\"seventeen bytes..\\u0001\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, json) << json;
  }
}

TEST(ValueFromAstTest, ConvertsLiteralsAndVariables) {
  // x appears twice, so 9 must take the place of 1. The variable w gets no value, and where it
  // stands decides the outcome: null as a list item, no member at all as an object field (m), and
  // no value when it is the whole argument (c).
  auto doc =
      Parse(Source{"t", R"({ f(a: {x: 1, y: $v, z: [$w, 2.5], s: "t", e: RED, n: null, b: true, x: 9, m: $w},
                                 c: $w) })"});
  ASSERT_TRUE(doc.ok());
  const auto* field = (*doc)->operations()[0]->selection_set->selections[0]->As<ast::Field>();
  const ValueObject variables{{"v", Value::String("V")}};
  auto a = ValueFromAst(*field->FindArgument("a")->value, variables);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(ToJson(*a), R"({"x":9,"y":"V","z":[null,2.5],"s":"t","e":"RED","n":null,"b":true})");
  EXPECT_EQ(a->object().Find("e")->kind(), Value::Kind::kEnum);
  EXPECT_EQ(a->object().Find("x")->kind(), Value::Kind::kInt);
  // Literals from a document lack the JSON mark that numbers sent as variables carry.
  EXPECT_FALSE(a->object().Find("x")->is_json_number());
  EXPECT_EQ(ValueFromAst(*field->FindArgument("c")->value, variables), std::nullopt);
  EXPECT_EQ(ValueFromAst(*field->FindArgument("c")->value), std::nullopt);
}

}  // namespace
}  // namespace platform::graphql
