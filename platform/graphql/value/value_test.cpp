/*
 * Checks that JSON text survives a trip through ReadJson and ToJson, that malformed or too deeply
 * nested text is refused, and that query literals turn into the same Value type. Many expectations
 * compare the text ToJson writes, so a change in member order, number text or escaping shows at
 * once. Kinds are checked separately where that text can't tell them apart, as with an enum and a
 * string.
 */
#include "platform/graphql/value/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/value/from_ast.hpp"
#include "platform/graphql/value/json.hpp"

namespace platform::graphql {
namespace {

TEST(ValueJsonTest, RoundTripsKeepNumberTexts) {
  // The inputs have no blanks between tokens because ToJson writes compact JSON and the comparison
  // is exact.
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
  // The number is above the largest int64, 9223372036854775807, so the conversion gives nothing
  // while the text stays whole.
  EXPECT_EQ(o.Find("big")->ToInt64(), std::nullopt);
  EXPECT_EQ(o.Find("neg")->text(), "-7");
  EXPECT_FALSE(Value::Int("5").is_json_number());
}

TEST(ValueJsonTest, RepeatedKeysKeepFirstPlaceAndLastValue) {
  auto small = ReadJson(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(ToJson(*small), R"({"a":3,"b":2})");
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Sends k3 a second time after k0 to k39: 41 members go in, 40 remain, and entry 3 holds the
  // last value.
  text += "\"k3\":\"last\"}";
  auto large = ReadJson(text);
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large->object().size(), 40u);
  EXPECT_EQ(large->object().entries()[3].second, Value::String("last"));
}

TEST(ValueJsonTest, RefusesBadInputAndDeepNesting) {
  for (const std::string text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\xFF\"", "1 2"}) {
    EXPECT_FALSE(ReadJson(text).ok()) << text;
  }
  // Exactly 512 levels pass and 513 fail, which pins the limit from both sides.
  EXPECT_TRUE(ReadJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')).ok());
  auto deep = ReadJson(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "JSON nesting exceeds 512 levels");
  EXPECT_FALSE(ReadJson(std::string(1000000, '[')).ok());
}

TEST(ValueJsonTest, WritesEnumsAsStringsAndEscapesControls) {
  Value v = Value::Object({{"e", Value::Enum("RED")}, {"t", Value::String("a\tb\n\x1F\xC3\xA9/")}});
  EXPECT_EQ(ToJson(v), "{\"e\":\"RED\",\"t\":\"a\\tb\\n\\u001F\xC3\xA9/\"}");
}

// Long texts are scanned eight bytes at a time: escapes inside and after a plain run, and at the end.
TEST(ValueJsonTest, StringEscapesAfterLongPlainRuns) {
  // The first 16 bytes of the first two texts are plain, so the next character starts a new block
  // of eight. The NUL sits at index 8 and the \x01 at index 17, the last byte of its text.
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
  // $w has no value, and its place decides the result: null inside the list z, no member at all
  // for m, and nullopt for the whole argument c. The repeated x keeps its first place and takes 9.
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
  EXPECT_FALSE(a->object().Find("x")->is_json_number());
  EXPECT_EQ(ValueFromAst(*field->FindArgument("c")->value, variables), std::nullopt);
  EXPECT_EQ(ValueFromAst(*field->FindArgument("c")->value), std::nullopt);
}

}  // namespace
}  // namespace platform::graphql
