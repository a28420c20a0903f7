/*
 * Compares the writer's output with exact texts: string escapes through AppendJsonString, then
 * separators and indentation through chained calls, then number notation. The chains rely on each
 * call returning the writer, and their Begin and End calls have to balance for the text to be
 * complete.
 */
#include "platform/core/json_writer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

TEST(JsonWriter, EscapesForHtmlAndStreams) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Some literals are split, as in "\xff" "b", because a hex escape would otherwise take the
  // following b as one more digit. DEL is expected unchanged: it is outside the controls below
  // 0x20 and has no form in these rules.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"line\nbreak\r\ttab\b\f", R"("line\nbreak\r\ttab\b\f")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f)" "\x7f\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xaa", "\"\\u2028|\\u2029|\xe2\x80\xaa\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd", "\"caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      // Each byte outside a valid sequence becomes one replacement character.
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xc3", R"("\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},          // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xe2\x82" "x", R"("\ufffd\ufffdx")"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out) << c.out;
  }
}

TEST(JsonWriter, CompactKeepsMemberOrder) {
  JsonWriter w;
  // The large number is the highest unsigned 64-bit value, which Int could not take. The empty
  // object and array inside "a" still need commas before them, since opening a container counts as
  // writing an element of its parent.
  w.BeginObject().Key("z").Int(-1).Key("a").BeginArray().Uint(18446744073709551615u).Bool(true).Null();
  w.BeginObject().EndObject().BeginArray().EndArray().EndArray().Key("m").String("x").EndObject();
  EXPECT_EQ(w.str(), R"({"z":-1,"a":[18446744073709551615,true,null,{},[]],"m":"x"})");
}

TEST(JsonWriter, IndentedByLevel) {
  JsonWriter w(2);
  // The inner object's closing brace stands at four blanks, because the list and the outer object
  // are still open when it is written.
  w.BeginObject().Key("list").BeginArray().Int(1).BeginObject().Key("k").String("v").EndObject().EndArray();
  w.Key("empty").BeginArray().EndArray().Key("none").BeginObject().EndObject().EndObject();
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": \"v\"\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"none\": {}\n"
            "}");
}

TEST(JsonWriter, DoublesInShortestForm) {
  struct Case {
    double in;
    std::string_view out;
  };
  // The cases sit on both sides of the notation limits: 1e20 is written out in 21 digits and 1e21
  // switches to an exponent, while 1e-6 is still plain and 1e-7 is not. The two-digit exponent of
  // 1.5e-10 must survive the removal of a leading zero.
  const Case cases[] = {
      {1, "1"},         {2.5, "2.5"},     {-0.1, "-0.1"},   {0, "0"},          {1e20, "100000000000000000000"},
      {1e21, "1e+21"},  {1e-6, "0.000001"}, {1e-7, "1e-7"}, {1.5e-10, "1.5e-10"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    // A new writer for each number, as the text accumulates and values at the top level get no
    // separator.
    JsonWriter w;
    w.Double(c.in);
    EXPECT_EQ(w.str(), c.out) << c.out;
  }
}

}  // namespace
}  // namespace platform
