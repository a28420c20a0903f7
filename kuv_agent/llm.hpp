#pragma once
// The chat-model client (the published chat-completions format) and the conversion of MCP tools into
// the format's function tools.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "kuv_agent/http.hpp"
#include "kuv_agent/json.hpp"
#include "kuv_agent/mcp_records.hpp"
#include "kuv_agent/result.hpp"

namespace kuv_agent {

struct FunctionCall {
  std::string name;
  std::string arguments;  // JSON text, as the model wrote it
};

struct ToolCall {
  std::optional<std::int64_t> index{};
  std::string id{};
  std::string type{};
  FunctionCall function{};
};

struct ChatMessage {
  std::string role;
  std::string content;
  std::vector<ToolCall> tool_calls{};
  std::string tool_call_id{};  // for a tool result: the call it answers
};

struct FunctionTool {
  std::string name;
  std::string description;
  Json parameters;
};

struct Usage {
  std::int64_t prompt_tokens = 0;
  std::int64_t completion_tokens = 0;
  std::int64_t total_tokens = 0;
};

struct ChatChoice {
  ChatMessage message;
  std::string finish_reason;
};

struct ChatReply {
  std::vector<ChatChoice> choices;
  Usage usage;
};

// What the tool-calling loop needs of the chat model.
class ChatModel {
 public:
  virtual ~ChatModel() = default;
  // The first choice's message. Cancelled through stop.
  [[nodiscard]] virtual Result<ChatMessage> Chat(std::stop_token stop,
                                                 const std::vector<ChatMessage>& messages,
                                                 const std::vector<FunctionTool>& tools) = 0;
};

// The request body; a temperature or token limit of 0 and an empty tool list are left out.
Json BuildChatRequest(const std::string& model, const std::vector<ChatMessage>& messages,
                      const std::vector<FunctionTool>& tools, std::int64_t max_tokens, float temperature);
[[nodiscard]] Result<ChatReply> ParseChatReply(const std::string& body);

using HttpTransport = std::function<Result<HttpResponse>(const HttpRequest&, std::stop_token)>;

class Llm : public ChatModel {
 public:
  // An empty base address means the public service. The transport is replaceable for tests.
  Llm(std::string api_key, std::string base_url, std::string model, float temperature,
      std::int64_t max_tokens, HttpTransport transport = nullptr);

  [[nodiscard]] Result<ChatMessage> Chat(std::stop_token stop, const std::vector<ChatMessage>& messages,
                                         const std::vector<FunctionTool>& tools) override;
  // One short request; any answer of the service counts as reachable.
  [[nodiscard]] Result<void> TestConnection(std::stop_token stop);

 private:
  [[nodiscard]] Result<ChatReply> CreateChatCompletion(const Json& request, std::stop_token stop);

  std::string api_key_;
  std::string address_;
  std::string model_;
  float temperature_;
  std::int64_t max_tokens_;
  HttpTransport transport_;
};

std::vector<FunctionTool> ConvertMCPToolsToOpenAI(const std::vector<Tool>& tools);

struct ParsedToolCall {
  std::string name;
  std::optional<Json> arguments;  // none for the literal null
};
// Fails with "failed to parse tool arguments: ..." unless the argument text is one JSON object or null.
[[nodiscard]] Result<ParsedToolCall> ParseToolCall(const ToolCall& call);

}  // namespace kuv_agent
