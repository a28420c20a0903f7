/*
 * Pins the JSON text that the protocol layer accepts and produces, by comparing whole strings.
 * Posted bodies go in through ReadRequest and a method's params through ReadJsonValue and Decode,
 * while results, errors and notifications come out through WriteJson or Serialize. Most tests walk
 * a table of cases and print the failing input or its JSON. Because the comparison is of exact
 * text, member order, escaping and number formatting are all part of what is checked.
 */
#include "mcp/protocol.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/json_writer.hpp"

namespace mcp {
namespace {

// Carries an id from the reader to the writer by answering whatever was read as if it were a ping.
// The method name is not looked at here, so "refused" can only come from ReadRequest.
std::string Echo(std::string_view body) {
  auto request = ReadRequest(body);
  if (!request.ok()) return "refused";
  JSONRPCResponse response = ResultResponse(*request, PingResult{});
  return Serialize(response);
}

TEST(Request, IdIsEchoedInTheTypeItCameIn) {
  struct Case {
    std::string body;
    std::string answer;
  };
  // Numbers come back in their shortest form, so 2.50 returns as 2.5 and 1e3 as 1000, while 1e400
  // and 1e-400 do not fit a double and fail the read. 18446744073709551615 is 2^64-1, whose
  // nearest double is 2^64, hence the answer ending in 616. An object id keeps the last of its
  // repeated keys and is written in key order. A null id and an absent one both leave the member
  // out, and a leading byte order mark is skipped.
  const Case cases[] = {
      {R"({"id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {R"({"id":0,"method":"ping"})", R"({"jsonrpc":"2.0","id":0,"result":{}})"},
      {R"({"id":2.50,"method":"ping"})", R"({"jsonrpc":"2.0","id":2.5,"result":{}})"},
      {R"({"id":1e3,"method":"ping"})", R"({"jsonrpc":"2.0","id":1000,"result":{}})"},
      {R"({"id":"abc","method":"ping"})", R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
      {R"({"id":"","method":"ping"})", R"({"jsonrpc":"2.0","id":"","result":{}})"},
      {R"({"id":false,"method":"ping"})", R"({"jsonrpc":"2.0","id":false,"result":{}})"},
      {R"({"id":{"b":1,"a":[true,"<"],"b":2},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":{"a":[true,"\u003c"],"b":2},"result":{}})"},
      {R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping"})", R"({"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1e400,"method":"ping"})", "refused"},
      {R"({"id":1e-400,"method":"ping"})", "refused"},
      // Numbers are doubles: an integer -0 is read as 0, a decimal one keeps its sign.
      {R"({"id":-0,"method":"ping"})", R"({"jsonrpc":"2.0","id":0,"result":{}})"},
      {R"({"id":-0.0,"method":"ping"})", R"({"jsonrpc":"2.0","id":-0,"result":{}})"},
      {R"({"id":-5,"method":"ping"})", R"({"jsonrpc":"2.0","id":-5,"result":{}})"},
      {R"({"id":18446744073709551615,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":18446744073709551616,"result":{}})"},
      {R"({"id":99999999999999999999,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":100000000000000000000,"result":{}})"},
      {"\xEF\xBB\xBF{\"id\":1,\"method\":\"ping\"}", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Echo(c.body), c.answer) << c.body;
}

TEST(Request, ReadingRules) {
  struct Case {
    std::string body;
    bool ok;
    std::string method;
    // False for absent params as well as for an explicit null, since the reader treats the two
    // alike.
    bool has_params = false;
  };
  // Keys match whatever their case, and the later of two spellings wins: "method":"a" followed by
  // "Method":"b" gives "b", and the reverse order gives "a". Reading stops after the first value,
  // so trailing words do no harm. A stray 0xFF byte inside a string turns into U+FFFD, the bytes
  // EF BF BD. A bare null reads as an empty request, whereas an array is refused even when it
  // holds a valid request.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"ping"})", true, "ping"},
      {R"({"METHOD":"ping"})", true, "ping"},
      {R"({"method":"a","Method":"b"})", true, "b"},
      {R"({"Method":"b","method":"a"})", true, "a"},
      {R"({"method":"ping","extra":[1,2]})", true, "ping"},
      {R"({"method":"ping","params":null})", true, "ping", false},
      {R"({"method":"ping","params":{"x":1}})", true, "ping", true},
      {R"({"method":"ping","params":"text"})", true, "ping", true},  // decoded later, by the method
      {R"({"method":"ping"} trailing words)", true, "ping"},
      {R"({"method":null})", true, ""},
      {"null", true, ""},
      {"\"m\xff\"", false, ""},
      {"{\"method\":\"p\xffg\"}", true, "p\xEF\xBF\xBDg"},
      {"", false, ""},
      {"   ", false, ""},
      {"not json", false, ""},
      {R"([{"method":"ping"}])", false, ""},
      {R"({"method":5})", false, ""},
      {R"({"jsonrpc":2,"method":"ping"})", false, ""},
      {R"({"method":"ping")", false, ""},
      {std::string(600, '[') + std::string(600, ']'), false, ""},
  };
  for (const Case& c : cases) {
    auto request = ReadRequest(c.body);
    // Has to be an ASSERT, because the lines below dereference the result.
    ASSERT_EQ(request.ok(), c.ok) << c.body;
    if (!c.ok) continue;
    EXPECT_EQ(request->method, c.method) << c.body;
    EXPECT_EQ(request->params.has_value(), c.has_params) << c.body;
  }
}

TEST(Params, DecodeOrRefuse) {
  // The record is passed by value only to select the Decode overload; what was decoded is thrown
  // away. Text that is not JSON also yields false, so a row expecting false must hold well-formed
  // JSON to say anything about Decode.
  auto decode = [](auto record, std::string_view text) {
    auto value = ReadJsonValue(text);
    if (!value.ok()) return false;
    return Decode(*value, record);
  };
  struct Case {
    std::string params;
    bool initialize, call, resource;
  };
  // Each record ignores members it does not know, so {"name":7} fails only the tool call and
  // {"uri":7} only the resource. An empty object and null fit all three records, which means a
  // missing name or uri is not caught at this stage. An array or a string fits none.
  const Case cases[] = {
      {R"({})", true, true, true},
      {R"(null)", true, true, true},
      {R"({"protocolVersion":"2024-11-05","capabilities":{"roots":{}},"clientInfo":{"name":"a","version":"1"}})",
       true, true, true},
      {R"({"protocolVersion":5})", false, true, true},
      {R"({"capabilities":{"roots":{"listChanged":"yes"}}})", false, true, true},
      {R"({"capabilities":{"sampling":3}})", false, true, true},
      {R"({"name":"query","arguments":{"query":"{ users { id } }"}})", true, true, true},
      {R"({"name":"query","arguments":["x"]})", true, false, true},
      {R"({"name":7})", true, false, true},
      {R"({"uri":7})", true, true, false},
      {R"({"URI":"graphql://x"})", true, true, true},
      {R"([])", false, false, false},
      {R"("text")", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(InitializeParams{}, c.params), c.initialize) << c.params;
    EXPECT_EQ(decode(CallToolParams{}, c.params), c.call) << c.params;
    EXPECT_EQ(decode(ResourceParams{}, c.params), c.resource) << c.params;
  }
}

TEST(Params, ArgumentsKeepTheLastOfRepeatedKeys) {
  // Both kinds of repetition in one value: "name" and "Name" fall on the same record member and
  // the later one wins, while the two "query" keys inside arguments collapse into a single entry
  // holding "b".
  auto value = ReadJsonValue(R"({"name":"query","Name":"mutate","arguments":{"query":"a","query":"b"}})");
  ASSERT_TRUE(value.ok());
  CallToolParams params;
  ASSERT_TRUE(Decode(*value, params));
  EXPECT_EQ(params.name, "mutate");
  ASSERT_TRUE(params.arguments);
  ASSERT_EQ(params.arguments->size(), 1u);
  EXPECT_EQ(params.arguments->Find("query")->text(), "b");
}

TEST(Records, WrittenInTableOrderWithEmptyMembersLeftOut) {
  InitializeResult init;
  init.protocol_version = "2024-11-05";
  // An engaged capability is written even when all its flags are false, giving "tools":{}; a
  // disengaged one, such as experimental here, disappears.
  init.capabilities.tools = ToolsCapability{};
  init.capabilities.resources = ResourcesCapability{true, false};
  init.server_info = {"KUV MCP Server", "1.0.0"};

  // With nothing required, the "required" member is dropped, yet "additionalProperties":false is
  // still written.
  Tool bare{"introspect", "d", {"object", {{"typeName", {"string", "t"}}}, {}, false}};
  // The properties are given as variables, then query, but the map sorts them, so query is written
  // first. The empty description of variables is left out.
  Tool full{"query",
            "d",
            {"object", {{"variables", {"object", ""}}, {"query", {"string", "q"}}}, {"query"}, false}};

  struct Case {
    ResultRecord record;
    std::string json;
  };
  // The uri of resource contents stays even when empty, unlike the members beside it. A
  // SubscriptionAnswer holding false changes the key to "unsubscribed" and still writes true.
  const Case cases[] = {
      {init, R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{},"resources":{"subscribe":true}},)"
             R"("serverInfo":{"name":"KUV MCP Server","version":"1.0.0"}})"},
      {PingResult{}, "{}"},
      {ListToolsResult{{bare}},
       R"({"tools":[{"name":"introspect","description":"d","inputSchema":{"type":"object",)"
       R"("properties":{"typeName":{"type":"string","description":"t"}},"additionalProperties":false}}]})"},
      {ListToolsResult{{full}},
       R"({"tools":[{"name":"query","description":"d","inputSchema":{"type":"object","properties":)"
       R"({"query":{"type":"string","description":"q"},"variables":{"type":"object"}},"required":["query"],)"
       R"("additionalProperties":false}}]})"},
      {tools::TextResult("ok"), R"({"content":[{"type":"text","text":"ok"}]})"},
      {tools::ErrorResult("bad"), R"({"content":[{"type":"text","text":"bad"}],"isError":true})"},
      {ListResourcesResult{{{"u", "n", "", "application/json"}, {"v", "m", "d", ""}}},
       R"({"resources":[{"uri":"u","name":"n","mimeType":"application/json"},{"uri":"v","name":"m","description":"d"}]})"},
      {ReadResourceResult{{{"", "", "", ""}}}, R"({"contents":[{"uri":""}]})"},
      {ReadResourceResult{{{"u", "text/plain", "t", ""}}},
       R"({"contents":[{"uri":"u","mimeType":"text/plain","text":"t"}]})"},
      {SubscriptionAnswer{true, "u"}, R"({"subscribed":true,"uri":"u"})"},
      {SubscriptionAnswer{false, "u"}, R"({"unsubscribed":true,"uri":"u"})"},
  };
  for (const Case& c : cases) {
    platform::JsonWriter w;
    WriteJson(w, c.record);
    EXPECT_EQ(w.str(), c.json);
  }
}

TEST(Records, ErrorsAndTextsAreEscapedOntoOneLine) {
  JSONRPCRequest request;
  // This id holds a real line break, while the raw strings expected below hold a backslash and an
  // n.
  request.id = JsonValue::String("a\nb");
  EXPECT_EQ(Serialize(ErrorResponse(request, ErrSessionNotFound)),
            R"({"jsonrpc":"2.0","id":"a\nb","error":{"code":-32001,"message":"Session not found"}})");
  // U+2028 goes in as one character and must come out as a six-character escape, as must the angle
  // brackets and the ampersand.
  EXPECT_EQ(
      Serialize(ResultResponse(request, tools::TextResult("<a & b>\u2028"))),
      R"({"jsonrpc":"2.0","id":"a\nb","result":{"content":[{"type":"text","text":"\u003ca \u0026 b\u003e\u2028"}]}})");
}

TEST(Records, ResourceNotification) {
  // The record travels as a string inside "text" and not as nested JSON, so its quotes come out
  // escaped. The uri appears twice, once in the params and once in the contents.
  std::string json =
      Serialize(CreateResourceNotification("graphql://subscription/taskCreated", R"({"id":"1"})"));
  EXPECT_EQ(
      json,
      R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":"graphql://subscription/taskCreated",)"
      R"("contents":{"uri":"graphql://subscription/taskCreated","mimeType":"application/json","text":"{\"id\":\"1\"}"}}})");
}

TEST(Frames, EndpointAndMessageEvents) {
  // The blank line at the end is what closes an event; without it a client would go on waiting for
  // more fields. The endpoint's data is a bare path, not JSON.
  EXPECT_EQ(EndpointEvent("Ab12"), "event: endpoint\ndata: /message?sessionId=Ab12\n\n");
  EXPECT_EQ(MessageEvent(R"({"a":1})"), "event: message\ndata: {\"a\":1}\n\n");
}

}  // namespace
}  // namespace mcp
