/*
 * Builds chat-completion requests, sends them through a replaceable transport and decodes the
 * replies. Chat and TestConnection both go through BuildChatRequest and then CreateChatCompletion,
 * which posts the body, checks the status and hands a good body to ParseChatReply. They differ in
 * what they ask of the decoded reply: Chat needs a first choice that was not cut off, while
 * TestConnection needs only that decoding succeeded. The last two functions serve tool calling:
 * one turns the tools of an MCP server into function tools for the request, the other parses the
 * arguments the model sends back.
 */
#include "kuv_agent/llm.hpp"

#include <charconv>
#include <cstdlib>

#include "kuv_agent/url.hpp"

namespace kuv_agent {
namespace {

// The float's shortest decimal form, so 0.7 goes out as 0.7 and not as its widened binary value.
double WidenShortest(float value) {
  // to_chars without a precision gives the fewest digits that read back as the same float. 0.7f
  // becomes the text 0.7 and then the double nearest to 0.7, where a plain cast would give about
  // 0.699999988.
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return value;
  *end = '\0';
  return std::strtod(text, nullptr);
}

Json WriteMessage(const ChatMessage& m) {
  Json out = Json::object();
  out["role"] = m.role;
  // Content is left out only when it is empty and the message carries tool calls. A tool result
  // with empty text still goes out with "content": "", so the reader can tell an empty answer from
  // a missing one.
  if (!m.content.empty() || m.tool_calls.empty()) out["content"] = m.content;
  if (!m.tool_calls.empty()) {
    Json calls = Json::array();
    for (const ToolCall& call : m.tool_calls) {
      Json c = Json::object();
      if (call.index) c["index"] = *call.index;
      c["id"] = call.id;
      c["type"] = call.type;
      c["function"] = Json::object();
      c["function"]["name"] = call.function.name;
      // The arguments stay a string holding JSON text, as the format wants them, and are not
      // nested as an object.
      c["function"]["arguments"] = call.function.arguments;
      calls.push_back(std::move(c));
    }
    out["tool_calls"] = std::move(calls);
  }
  if (!m.tool_call_id.empty()) out["tool_call_id"] = m.tool_call_id;
  return out;
}

Result<ChatMessage> ReadMessage(const Json& v) {
  ChatMessage m;
  // A null message reads as an empty one. Members that are missing or null likewise keep their
  // empty defaults, so a reply that has only tool calls is accepted.
  if (v.is_null()) return m;
  if (!v.is_object()) return CannotRead(v, "a message");
  KUV_TRY(ReadString(v, "role", m.role));
  KUV_TRY(ReadString(v, "content", m.content));
  KUV_TRY(ReadString(v, "tool_call_id", m.tool_call_id));
  const Json* calls = PresentMember(v, "tool_calls");
  if (calls == nullptr) return m;
  if (!calls->is_array()) return CannotRead(*calls, "tool calls");
  for (const Json& c : *calls) {
    if (!c.is_object()) return CannotRead(c, "a tool call");
    ToolCall call;
    // The presence check keeps a missing index apart from an index of 0; WriteMessage sends an
    // index back only when one was set.
    if (PresentMember(c, "index") != nullptr) {
      std::int64_t value = 0;
      KUV_TRY(ReadInt64(c, "index", value));
      call.index = value;
    }
    KUV_TRY(ReadString(c, "id", call.id));
    KUV_TRY(ReadString(c, "type", call.type));
    if (const Json* fn = PresentMember(c, "function")) {
      if (!fn->is_object()) return CannotRead(*fn, "a function call");
      KUV_TRY(ReadString(*fn, "name", call.function.name));
      KUV_TRY(ReadString(*fn, "arguments", call.function.arguments));
    }
    m.tool_calls.push_back(std::move(call));
  }
  return m;
}

// The service's own words for a failed request, when it gave them in its error record.
std::string ServiceErrorText(const HttpResponse& reply) {
  std::string text = "error, status code: " + std::to_string(reply.status);
  // With exceptions off, a body that is not JSON gives a discarded value. FindMember returns null
  // for anything but an object, so an error member that is a plain string falls through to the
  // last line too. A 502 with the body "gateway" gives "error, status code: 502, body: gateway"; a
  // 401 whose error record says "bad key" ends in "message: bad key".
  Json body = Json::parse(reply.body, nullptr, false);
  const Json* error = body.is_discarded() ? nullptr : FindMember(body, "error");
  const Json* message = error != nullptr ? FindMember(*error, "message") : nullptr;
  if (message != nullptr && message->is_string()) return text + ", message: " + message->get<std::string>();
  return text + ", body: " + reply.body;
}

}  // namespace

Json BuildChatRequest(const std::string& model, const std::vector<ChatMessage>& messages,
                      const std::vector<FunctionTool>& tools, std::int64_t max_tokens, float temperature) {
  Json request = Json::object();
  request["model"] = model;
  request["messages"] = Json::array();
  for (const ChatMessage& m : messages) request["messages"].push_back(WriteMessage(m));
  if (max_tokens != 0) request["max_tokens"] = max_tokens;
  if (temperature != 0) request["temperature"] = WidenShortest(temperature);
  if (!tools.empty()) {
    Json list = Json::array();
    for (const FunctionTool& tool : tools) {
      Json fn = Json::object();
      fn["name"] = tool.name;
      if (!tool.description.empty()) fn["description"] = tool.description;
      fn["parameters"] = tool.parameters;
      Json entry = Json::object();
      entry["type"] = "function";
      entry["function"] = std::move(fn);
      list.push_back(std::move(entry));
    }
    request["tools"] = std::move(list);
  }
  return request;
}

Result<ChatReply> ParseChatReply(const std::string& body) {
  Result<Json> parsed = ParseJson(body);
  if (!parsed) return parsed.error();
  const Json& v = *parsed;
  if (!v.is_object()) return CannotRead(v, "a chat completion");
  ChatReply reply;
  if (const Json* usage = PresentMember(v, "usage")) {
    if (!usage->is_object()) return CannotRead(*usage, "usage");
    KUV_TRY(ReadInt64(*usage, "prompt_tokens", reply.usage.prompt_tokens));
    KUV_TRY(ReadInt64(*usage, "completion_tokens", reply.usage.completion_tokens));
    KUV_TRY(ReadInt64(*usage, "total_tokens", reply.usage.total_tokens));
  }
  const Json* choices = PresentMember(v, "choices");
  // A reply without choices is still a successful parse, with the usage filled in if it was given.
  // Whether that is good enough is left to the caller: Chat turns it into an error, TestConnection
  // does not.
  if (choices == nullptr) return reply;
  if (!choices->is_array()) return CannotRead(*choices, "choices");
  for (const Json& c : *choices) {
    if (!c.is_object()) return CannotRead(c, "a choice");
    ChatChoice choice;
    KUV_TRY(ReadString(c, "finish_reason", choice.finish_reason));
    if (const Json* message = FindMember(c, "message")) {
      Result<ChatMessage> m = ReadMessage(*message);
      if (!m) return m.error();
      choice.message = std::move(*m);
    }
    reply.choices.push_back(std::move(choice));
  }
  return reply;
}

// The chat address is worked out once here, so a base address with a trailing slash needs no care
// later. An empty transport, the default, is replaced by HttpExchange, so transport_ can be called
// without a check.
Llm::Llm(std::string api_key, std::string base_url, std::string model, float temperature,
         std::int64_t max_tokens, HttpTransport transport)
    : api_key_(std::move(api_key)),
      address_(ChatAddress(base_url)),
      model_(std::move(model)),
      temperature_(temperature),
      max_tokens_(max_tokens),
      transport_(transport ? std::move(transport) : HttpTransport(HttpExchange)) {}

Result<ChatReply> Llm::CreateChatCompletion(const Json& request, std::stop_token stop) {
  // The method stays at its default of POST and the timeout at 0, so an exchange has no time limit
  // of its own and a caller that wants one must use the stop token.
  HttpRequest http;
  http.url = address_;
  http.headers = {"Content-Type: application/json", "Accept: application/json",
                  "Authorization: Bearer " + api_key_};
  http.body = WriteJson(request);
  Result<HttpResponse> reply = transport_(http, stop);
  if (!reply) return reply.error();
  if (reply->status < 200 || reply->status >= 300) return Error(ServiceErrorText(*reply));
  Result<ChatReply> parsed = ParseChatReply(reply->body);
  if (!parsed) return parsed.error().Wrap("cannot decode the chat completion");
  return parsed;
}

Result<ChatMessage> Llm::Chat(std::stop_token stop, const std::vector<ChatMessage>& messages,
                              const std::vector<FunctionTool>& tools) {
  Result<ChatReply> reply =
      CreateChatCompletion(BuildChatRequest(model_, messages, tools, max_tokens_, temperature_), stop);
  if (!reply) return reply.error().Wrap("failed to create chat completion");
  if (reply->choices.empty()) return Error("no response choices returned");
  const ChatChoice& first = reply->choices.front();
  // A reply that hit the limit is refused even if it decoded well, since its text or its tool
  // arguments may break off midway. The error quotes the configured limit and the usage to show
  // how far it fell short.
  if (first.finish_reason == "length") {
    const Usage& u = reply->usage;
    return Error(
        "response truncated: model hit token limit (finish_reason: length). Consider increasing "
        "OPENAI_MAX_TOKENS (current: " +
        std::to_string(max_tokens_) + "). Usage: prompt=" + std::to_string(u.prompt_tokens) +
        ", completion=" + std::to_string(u.completion_tokens) + ", total=" + std::to_string(u.total_tokens));
  }
  return first.message;
}

// Succeeds only for a 2xx status with a body that decodes as a chat completion; a 401 counts as a
// failure. Empty choices and a truncated answer pass. The request uses a limit of 100 and a
// temperature of 0, which BuildChatRequest leaves out, in place of the configured values.
Result<void> Llm::TestConnection(std::stop_token stop) {
  ChatMessage hello{.role = "user", .content = "Hello"};
  Result<ChatReply> reply = CreateChatCompletion(BuildChatRequest(model_, {hello}, {}, 100, 0), stop);
  if (!reply) return reply.error().Wrap("failed to connect to OpenAI API");
  return Ok();
}

// Carries over the schema's type, properties and required names, and of each property its type and
// description. The description is written even when empty, and "properties" is there even for a
// tool that takes none, while "required" appears only when it has entries.
std::vector<FunctionTool> ConvertMCPToolsToOpenAI(const std::vector<Tool>& tools) {
  std::vector<FunctionTool> out;
  out.reserve(tools.size());
  for (const Tool& tool : tools) {
    Json parameters = Json::object();
    parameters["type"] = tool.inputSchema.type;
    Json properties = Json::object();
    for (const auto& [name, prop] : tool.inputSchema.properties) {
      Json p = Json::object();
      p["type"] = prop.type;
      p["description"] = prop.description;
      // Free-form objects such as GraphQL variables: the model may put any member in them.
      if (prop.type == "object") p["additionalProperties"] = true;
      properties[name] = std::move(p);
    }
    parameters["properties"] = std::move(properties);
    if (!tool.inputSchema.required.empty()) parameters["required"] = tool.inputSchema.required;
    out.push_back(FunctionTool{tool.name, tool.description, std::move(parameters)});
  }
  return out;
}

// Literal null gives a call without arguments, which differs from {} with its empty but present
// object. Empty text is not valid JSON and fails. Both failure paths begin with the same words, so
// callers see one kind of message for broken JSON and for valid JSON such as [1].
Result<ParsedToolCall> ParseToolCall(const ToolCall& call) {
  ParsedToolCall parsed{call.function.name, std::nullopt};
  Result<Json> value = ParseJson(call.function.arguments);
  if (!value) return value.error().Wrap("failed to parse tool arguments");
  if (value->is_null()) return parsed;
  if (!value->is_object()) {
    return Error("failed to parse tool arguments: cannot read " + std::string(TypeName(*value)) +
                 " as an object of arguments");
  }
  parsed.arguments = std::move(*value);
  return parsed;
}

}  // namespace kuv_agent
