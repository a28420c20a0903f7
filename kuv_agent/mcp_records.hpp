#pragma once
// The agent's copy of the MCP and JSON-RPC records it writes and reads, with the wire's JSON keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kuv_agent/json.hpp"
#include "kuv_agent/result.hpp"

namespace kuv_agent {

inline constexpr const char* kProtocolVersion = "2024-11-05";

struct ImplementationInfo {
  std::string name;
  std::string version;
};

struct ServerCapabilities {
  std::optional<bool> tools_list_changed;   // set when "tools" is present
  std::optional<bool> resources_subscribe;  // set when "resources" is present
  bool resources_list_changed = false;
};

struct InitializeResult {
  std::string protocolVersion;
  ServerCapabilities capabilities;
  ImplementationInfo serverInfo;
  std::string instructions;
};

struct Property {
  std::string type;
  std::string description;
};

struct InputSchema {
  std::string type;
  std::map<std::string, Property> properties;  // ascending byte order, as on the wire
  std::vector<std::string> required;
  bool additionalProperties = false;
};

struct Tool {
  std::string name;
  std::string description;
  InputSchema inputSchema;
};

struct Resource {
  std::string uri;
  std::string name;
  std::string description;
  std::string mimeType;
};

struct ContentBlock {
  std::string type;
  std::string text;
};

struct CallToolResult {
  std::vector<ContentBlock> content;
  bool isError = false;
};

struct RpcError {
  std::int64_t code = 0;
  std::string message;
};

// A decoded answer: the result stays generic until the caller reads it into its record.
struct JsonRpcResponse {
  Json id;  // null when absent
  std::optional<Json> result;
  std::optional<RpcError> error;
};

// {"jsonrpc":"2.0","id":id,"method":method[,"params":params]}
Json MakeRequest(std::int64_t id, const std::string& method, const std::optional<Json>& params);
Json MakeInitializeParams();
// The arguments member is left out when there are none.
Json MakeCallToolParams(const std::string& name, const std::optional<Json>& arguments);
Json MakeSubscribeParams(const std::string& uri);

[[nodiscard]] Result<JsonRpcResponse> DecodeResponse(const Json& value);
[[nodiscard]] Result<InitializeResult> DecodeInitializeResult(const Json& value);
// The "tools" of a tools/list answer.
[[nodiscard]] Result<std::vector<Tool>> DecodeListToolsResult(const Json& value);
[[nodiscard]] Result<std::vector<Resource>> DecodeListResourcesResult(const Json& value);
[[nodiscard]] Result<CallToolResult> DecodeCallToolResult(const Json& value);

}  // namespace kuv_agent
