/*
 * Pins down how members are looked up, how JSON is escaped on output, and which error text the
 * record decoders give for input that does not fit. Most checks run from tables that pair an input
 * with its expected text and print the input on failure. Inputs are parsed with value() first, so
 * they must be well-formed JSON, and the failures under test come from decoding.
 */
#include "kuv_agent/json.hpp"

#include <gtest/gtest.h>

#include "kuv_agent/mcp_records.hpp"

namespace kuv_agent {
namespace {

TEST(AgentJson, MembersByTheWireRule) {
  struct Case {
    std::string object;
    std::string_view key;
    std::string found;  // the member's JSON, or "none"
  };
  // An exact name wins even when it comes second: NAME 1 followed by name 2 gives 2. Without an
  // exact name, the first match that ignores case wins. For a repeated name the parser keeps the
  // last value, so name 1 followed by name 2 gives 2 as well.
  const Case cases[] = {
      {R"({"name":1})", "name", "1"},
      {R"({"NAME":1,"name":2})", "name", "2"},
      {R"({"Name":1,"NAME":2})", "name", "1"},
      {R"({"name":1,"name":2})", "name", "2"},
      {R"({"names":1,"nam":2})", "name", "none"},
      {R"({"name":null})", "name", "null"},
      {R"(["name"])", "name", "none"},
  };
  for (const Case& c : cases) {
    const Json object = ParseJson(c.object).value();
    const Json* member = FindMember(object, c.key);
    EXPECT_EQ(member == nullptr ? "none" : WriteJson(*member), c.found) << c.object;
  }
}

TEST(AgentJson, WrittenSafeForWebAndStreams) {
  Json value = Json::object();
  // The bytes ff and c3 before a space are invalid UTF-8 and become one U+FFFD each, while c3 a9
  // is a valid letter and stays. 7f passes through unescaped.
  value["a"] = "<b>&amp; \xe2\x80\xa8\xe2\x80\xa9 \x01\b\n\x7f \xff\xc3 caf\xc3\xa9";
  value["n"] = 0.5;
  EXPECT_EQ(WriteJson(value),
            "{\"a\":\"\\u003cb\\u003e\\u0026amp; \\u2028\\u2029 \\u0001\\b\\n\x7f \xef\xbf\xbd\xef\xbf\xbd "
            "caf\xc3\xa9\","
            "\"n\":0.5}");
}

// What a reply that does not fit its record reads as, in the words the log shows.
TEST(AgentJson, DecodingErrors) {
  struct Case {
    std::string json;
    std::string error;  // empty: decodes
  };
  const auto tools = [](const std::string& json) -> std::string {
    auto decoded = DecodeListToolsResult(ParseJson(json).value());
    return decoded ? "" : decoded.error().message;
  };
  // Swapping name and description in the text still gives the error about name, so the decoder's
  // reading order decides which fault is reported, not the order on the wire.
  const Case cases[] = {
      {R"({"tools":[{"name":"a","inputSchema":{"properties":{"q":{"type":"string"}}}},null]})", ""},
      {R"({"tools":null})", ""},
      {R"({"TOOLS":[{"NAME":"a"}]})", ""},
      {R"([])", "cannot read array as ListToolsResult"},
      {R"({"tools":{}})", "cannot read member \"tools\": expected array, got object"},
      {R"({"tools":[5]})", "cannot read number as Tool"},
      {R"({"tools":[{"name":1,"description":2}]})",
       "cannot read member \"name\": expected string, got number"},
      {R"({"tools":[{"description":2,"name":1}]})",
       "cannot read member \"name\": expected string, got number"},
      {R"({"tools":[{"inputSchema":"x"}]})", "cannot read string as InputSchema"},
      {R"({"tools":[{"inputSchema":{"required":["a",1]}}]})",
       "cannot read member \"required\": expected array of strings, got array"},
      {R"({"tools":[{"inputSchema":{"additionalProperties":0}}]})",
       "cannot read member \"additionalProperties\": expected bool, got number"},
      {R"({"tools":[{"inputSchema":{"properties":[]}}]})", "cannot read array as properties"},
      {R"({"tools":[{"inputSchema":{"properties":{"q":true}}}]})", "cannot read bool as Property"},
  };
  for (const Case& c : cases) EXPECT_EQ(tools(c.json), c.error) << c.json;

  // Gives the code and message of a decoded error record, or empty text when the response has
  // none; an error of null counts as none.
  const auto response = [](const std::string& json) -> std::string {
    auto decoded = DecodeResponse(ParseJson(json).value());
    if (!decoded) return decoded.error().message;
    return decoded->error ? std::to_string(decoded->error->code) + " " + decoded->error->message : "";
  };
  EXPECT_EQ(response(R"({"id":1,"error":{"code":-32603,"message":"m"}})"), "-32603 m");
  EXPECT_EQ(response(R"({"id":1,"error":null,"result":{}})"), "");
  // This code is one more than int64 can hold, so it must be refused and not wrap to a negative
  // number.
  EXPECT_EQ(response(R"({"error":{"code":9223372036854775808}})"),
            "cannot read member \"code\": expected integer, got number");
  EXPECT_EQ(response(R"({"error":{"code":1.5}})"),
            "cannot read member \"code\": expected integer, got number");
  EXPECT_EQ(response(R"({"error":"x"})"), "cannot read string as RPCError");
  EXPECT_EQ(response(R"("x")"), "cannot read string as JSONRPCResponse");
}

}  // namespace
}  // namespace kuv_agent
