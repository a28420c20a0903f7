/*
 * Checks the chat client from both ends without a network: the request bodies it builds and what
 * it makes of the replies. The request and conversion tests compare whole JSON values with
 * literals. The client tests put an Exchange in place of the HTTP transport; it answers with one
 * prepared reply and records what was sent, so a test can look at the address, headers and body
 * afterwards. Chat and TestConnection are given similar replies, which shows where their demands
 * differ.
 */
#include "kuv_agent/llm.hpp"

#include <gtest/gtest.h>

#include "kuv_agent/testing/stand_in_kuv.hpp"

namespace kuv_agent {
namespace {

// Throws on malformed text, so a slip in an expected literal fails the test and does not compare
// as some other value.
Json J(const char* text) { return Json::parse(text); }

TEST(ChatRequest, CarriesTheConversationAndTools) {
  ToolCall call{.index = std::nullopt,
                .id = "call_1",
                .type = "function",
                .function = {"query", R"({"query":"{ x }"})"}};
  // The two empty contents are treated differently: the assistant message has a tool call, so its
  // content is left out, while the tool result has none and keeps "content": "". The call has no
  // index, so none is expected in the output.
  std::vector<ChatMessage> messages = {
      {.role = "system", .content = "sys"},
      {.role = "user", .content = "event <&>"},
      {.role = "assistant", .content = "", .tool_calls = {call}},
      {.role = "tool", .content = "", .tool_call_id = "call_1"},
  };
  std::vector<FunctionTool> tools = {{"query", "Run a query", J(R"({"type":"object","properties":{}})")},
                                     {"bare", "", J(R"({"type":"object","properties":{}})")}};
  // The float 0.7f must equal the double 0.7 of the literal below. That holds only because the
  // builder goes through the shortest decimal form; a plain widening would fail the comparison.
  Json request = BuildChatRequest("gpt-4", messages, tools, 4096, 0.7f);
  EXPECT_EQ(request, J(R"({
    "model": "gpt-4",
    "messages": [
      {"role": "system", "content": "sys"},
      {"role": "user", "content": "event <&>"},
      {"role": "assistant", "tool_calls": [
        {"id": "call_1", "type": "function", "function": {"name": "query", "arguments": "{\"query\":\"{ x }\"}"}}]},
      {"role": "tool", "content": "", "tool_call_id": "call_1"}
    ],
    "max_tokens": 4096,
    "temperature": 0.7,
    "tools": [
      {"type": "function", "function": {"name": "query", "description": "Run a query",
                                        "parameters": {"type": "object", "properties": {}}}},
      {"type": "function", "function": {"name": "bare", "parameters": {"type": "object", "properties": {}}}}
    ]})"));
  // The built value still holds the raw characters; the escapes appear only once WriteJson turns
  // it into text.
  EXPECT_NE(WriteJson(request).find(R"("event \u003c\u0026\u003e")"), std::string::npos);
}

TEST(ChatRequest, ZeroLimitsAndNoToolsAreLeftOut) {
  std::vector<ChatMessage> messages = {{.role = "user", .content = "Hello"}};
  EXPECT_EQ(BuildChatRequest("m", messages, {}, 0, 0),
            J(R"({"model":"m","messages":[{"role":"user","content":"Hello"}]})"));
  EXPECT_EQ(
      BuildChatRequest("m", messages, {}, 100, 0.5f),
      J(R"({"model":"m","messages":[{"role":"user","content":"Hello"}],"max_tokens":100,"temperature":0.5})"));
}

TEST(ToolConversion, ServerToolsBecomeFunctionTools) {
  Json listed = Json::object();
  listed["tools"] = testing::StandInKuv::ServerTools();
  // Blanking this description shows that a property's empty description is still written, unlike a
  // tool's own empty description, which BuildChatRequest drops.
  listed["tools"][0]["inputSchema"]["properties"]["typeName"]["description"] = "";
  Result<std::vector<Tool>> tools = DecodeListToolsResult(listed);
  ASSERT_TRUE(tools.ok()) << tools.error().message;
  // Passing the converted tools through BuildChatRequest checks them in the form that goes on the
  // wire, with the "function" wrapper around each.
  Json converted = BuildChatRequest("m", {}, ConvertMCPToolsToOpenAI(*tools), 0, 0)["tools"];
  // Only the properties of type object gain additionalProperties, and introspect has no "required"
  // because it names no required argument.
  EXPECT_EQ(converted, J(R"([
    {"type":"function","function":{"name":"introspect","description":"Describe the schema","parameters":{
      "type":"object","properties":{"typeName":{"type":"string","description":""}}}}},
    {"type":"function","function":{"name":"query","description":"Run a GraphQL query","parameters":{
      "type":"object","properties":{
        "query":{"type":"string","description":"GraphQL query text"},
        "variables":{"type":"object","description":"Query variables","additionalProperties":true}},
      "required":["query"]}}},
    {"type":"function","function":{"name":"mutate","description":"Run a GraphQL mutation","parameters":{
      "type":"object","properties":{
        "mutation":{"type":"string","description":"GraphQL mutation text"},
        "variables":{"type":"object","description":"Mutation variables","additionalProperties":true}},
      "required":["mutation"]}}}])"));
  // A schema without properties still has an empty "properties" object.
  Tool bare{"t", "d", {"object", {}, {}, false}};
  EXPECT_EQ(ConvertMCPToolsToOpenAI({bare})[0].parameters, J(R"({"type":"object","properties":{}})"));
}

TEST(ToolConversion, ParseToolCall) {
  struct Case {
    std::string arguments;
    bool ok;
    std::optional<Json> parsed;
  };
  // {} and null both succeed but must stay distinct: the first gives an empty object, the second
  // no arguments at all. Spaces around null are allowed. The failures cover empty text, valid JSON
  // of another type, text after a complete object, and an object that breaks off.
  const Case cases[] = {
      {R"({"query":"{ me }","variables":{"a":1}})", true, J(R"({"query":"{ me }","variables":{"a":1}})")},
      {"{}", true, J("{}")},
      {" null ", true, std::nullopt},
      {"", false, std::nullopt},
      {"[1]", false, std::nullopt},
      {"\"text\"", false, std::nullopt},
      {"{\"a\":1} x", false, std::nullopt},
      {"{\"a\":", false, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<ParsedToolCall> parsed =
        ParseToolCall(ToolCall{.id = "1", .type = "function", .function = {"query", c.arguments}});
    ASSERT_EQ(parsed.ok(), c.ok) << c.arguments;
    if (c.ok) {
      EXPECT_EQ(parsed->name, "query");
      EXPECT_EQ(parsed->arguments, c.parsed) << c.arguments;
    } else {
      EXPECT_TRUE(parsed.error().message.starts_with("failed to parse tool arguments: "))
          << parsed.error().message;
    }
  }
}

// A scripted transport: each call records the request and returns a copy of the same reply. The
// returned function holds a pointer to this object, so the Exchange must stay in place and outlive
// the client that uses it.
struct Exchange {
  Result<HttpResponse> reply = HttpResponse{};
  std::vector<HttpRequest> sent{};
  HttpTransport Transport() {
    return [this](const HttpRequest& request, std::stop_token) {
      sent.push_back(request);
      return reply;
    };
  }
};

TEST(LlmChat, Outcomes) {
  const std::string ok_message = R"({"role":"assistant","content":"hi","tool_calls":[
      {"id":"c1","type":"function","function":{"name":"query","arguments":"{}"}}]})";
  struct Case {
    Result<HttpResponse> reply;
    std::string error;  // empty: success
  };
  // The "length" row carries a complete message and must fail all the same, with 256 taken from
  // the client's own limit and 7, 8 and 15 from the reply's usage. The last row has an empty
  // finish reason and two choices; it succeeds and yields the first, "hi", not "second".
  const Case cases[] = {
      {Error("connection refused"), "failed to create chat completion: connection refused"},
      {HttpResponse{401, R"({"error":{"message":"bad key","type":"auth"}})"},
       "failed to create chat completion: error, status code: 401, message: bad key"},
      {HttpResponse{502, "gateway"},
       "failed to create chat completion: error, status code: 502, body: gateway"},
      {HttpResponse{200, "<html>"}, "failed to create chat completion: cannot decode the chat completion: "},
      {HttpResponse{200, R"({"choices":[]})"}, "no response choices returned"},
      {HttpResponse{
           200,
           R"({"choices":[{"message":)" + ok_message +
               R"(,"finish_reason":"length"}],"usage":{"prompt_tokens":7,"completion_tokens":8,"total_tokens":15}})"},
       "response truncated: model hit token limit (finish_reason: length). Consider increasing "
       "OPENAI_MAX_TOKENS "
       "(current: 256). Usage: prompt=7, completion=8, total=15"},
      {HttpResponse{200, R"({"choices":[{"message":)" + ok_message +
                             R"(,"finish_reason":""},{"message":{"role":"assistant","content":"second"}}]})"},
       ""},
  };
  for (const Case& c : cases) {
    Exchange exchange{c.reply};
    Llm llm("sk-test", "http://chat:9/v1/", "m", 0, 256, exchange.Transport());
    Result<ChatMessage> message = llm.Chat({}, {{.role = "user", .content = "x"}}, {});
    // One request per call, for failed replies too: the client does not retry.
    ASSERT_EQ(exchange.sent.size(), 1u);
    EXPECT_EQ(exchange.sent[0].url, "http://chat:9/v1/chat/completions");
    EXPECT_NE(std::find(exchange.sent[0].headers.begin(), exchange.sent[0].headers.end(),
                        "Authorization: Bearer sk-test"),
              exchange.sent[0].headers.end());
    if (c.error.empty()) {
      ASSERT_TRUE(message.ok()) << message.error().message;
      EXPECT_EQ(message->content, "hi");
      ASSERT_EQ(message->tool_calls.size(), 1u);
      EXPECT_EQ(message->tool_calls[0].function.name, "query");
    } else {
      ASSERT_FALSE(message.ok());
      // Only the start is compared, because for the "<html>" body the JSON library's own wording
      // follows the expected text.
      EXPECT_TRUE(message.error().message.starts_with(c.error)) << message.error().message;
    }
  }
}

TEST(LlmChat, ConnectionProbe) {
  // The same empty list of choices that makes Chat fail is enough for the probe, since the service
  // did answer with a readable completion.
  Exchange empty{HttpResponse{200, R"({"choices":[]})"}};
  Llm llm("k", "", "gpt-4", 0.5f, 4096, empty.Transport());
  ASSERT_TRUE(llm.TestConnection({}).ok());
  EXPECT_EQ(empty.sent[0].url, "https://api.openai.com/v1/chat/completions");
  // The client was set up with a temperature of 0.5 and a limit of 4096, yet neither shows up
  // here: the probe sends its own limit of 100 and no temperature.
  EXPECT_EQ(Json::parse(empty.sent[0].body),
            J(R"({"model":"gpt-4","messages":[{"role":"user","content":"Hello"}],"max_tokens":100})"));

  // A truncated answer passes as well; the probe does not look at the finish reason.
  Exchange cut{HttpResponse{200, R"({"choices":[{"message":{"content":""},"finish_reason":"length"}]})"}};
  EXPECT_TRUE(Llm("k", "", "m", 0, 1, cut.Transport()).TestConnection({}).ok());

  // A refusal by status still fails the probe, and the service's own message reaches the caller
  // behind the probe's prefix.
  Exchange refused{HttpResponse{401, R"({"error":{"message":"no"}})"}};
  Result<void> failed = Llm("k", "", "m", 0, 1, refused.Transport()).TestConnection({});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "failed to connect to OpenAI API: error, status code: 401, message: no");
}

}  // namespace
}  // namespace kuv_agent
