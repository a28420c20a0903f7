#pragma once
// The JSON-RPC 2.0 envelope and the MCP records (revision "2024-11-05") as this server writes and reads
// them, the error values, and the frames of the event stream. Records write their members in table
// order, leaving out the ones that are empty where the wire allows it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mcp/json.hpp"
#include "mcp/tools/result.hpp"
#include "platform/core/result.hpp"

namespace mcp {

inline constexpr std::string_view kProtocolVersion = "2024-11-05";

struct RPCError {
  std::int64_t code = 0;
  std::string message;
  friend bool operator==(const RPCError&, const RPCError&) = default;
};

inline const RPCError ErrParseError{-32700, "Parse error"};
inline const RPCError ErrMethodNotFound{-32601, "Method not found"};
inline const RPCError ErrInvalidParams{-32602, "Invalid params"};
inline const RPCError ErrSessionNotFound{-32001, "Session not found"};
inline const RPCError ErrUnknownSubscriptionURI{-32602, "Unknown subscription URI"};
inline const RPCError ErrSubscriptionNeedsUser{-32603, "Authentication required for subscriptions"};

struct JSONRPCRequest {
  std::string jsonrpc;
  std::optional<JsonValue> id;  // none for null or absent
  std::string method;
  std::optional<JsonValue> params;  // undecoded; none for null or absent
};

// ---- Client records --------------------------------------------------------------------------------------

struct RootsCapability {
  bool list_changed = false;
};
struct SamplingCapability {};

struct ClientCapabilities {
  std::optional<JsonObject> experimental;
  std::optional<RootsCapability> roots;
  std::optional<SamplingCapability> sampling;
};

struct ImplementationInfo {
  std::string name;
  std::string version;
};

struct InitializeParams {
  std::string protocol_version;
  ClientCapabilities capabilities;
  ImplementationInfo client_info;
  std::optional<JsonObject> meta;
};

struct CallToolParams {
  std::string name;
  std::optional<JsonObject> arguments;
};

// The params of "resources/read", "resources/subscribe" and "resources/unsubscribe".
struct ResourceParams {
  std::string uri;
};

// Decoding of a method's params by the reading rules; false when they do not fit the record.
[[nodiscard]] bool Decode(const JsonValue& params, InitializeParams& out);
[[nodiscard]] bool Decode(const JsonValue& params, CallToolParams& out);
[[nodiscard]] bool Decode(const JsonValue& params, ResourceParams& out);

// One JSON-RPC request from a posted body: its first JSON value, which must be an object (or null).
[[nodiscard]] platform::Result<JSONRPCRequest> ReadRequest(std::string_view body);

// ---- Server records --------------------------------------------------------------------------------------

struct ToolsCapability {
  bool list_changed = false;
};
struct ResourcesCapability {
  bool subscribe = false;
  bool list_changed = false;
};

struct ServerCapabilities {
  std::optional<JsonObject> experimental;
  std::optional<ToolsCapability> tools;
  std::optional<ResourcesCapability> resources;
};

struct InitializeResult {
  std::string protocol_version;
  ServerCapabilities capabilities;
  ImplementationInfo server_info;
  std::string instructions;
};

struct PingResult {};

struct Property {
  std::string type;
  std::string description;
};

struct InputSchema {
  std::string type;
  std::map<std::string, Property> properties;  // written in ascending key order
  std::vector<std::string> required;
  bool additional_properties = false;
};

struct Tool {
  std::string name;
  std::string description;
  InputSchema input_schema;
};

struct ListToolsResult {
  std::vector<Tool> tools;
};

struct Resource {
  std::string uri;
  std::string name;
  std::string description;
  std::string mime_type;
};

struct ListResourcesResult {
  std::vector<Resource> resources;
};

struct ResourceContents {
  std::string uri;
  std::string mime_type;
  std::string text;
  std::string blob;
};

struct ReadResourceResult {
  std::vector<ResourceContents> contents;
};

// {"subscribed":true,"uri":U} or {"unsubscribed":true,"uri":U}.
struct SubscriptionAnswer {
  bool subscribed = true;
  std::string uri;
};

struct ResourceUpdatedNotification {
  std::string uri;
  ResourceContents contents;
};

using ResultRecord = std::variant<InitializeResult, PingResult, ListToolsResult, tools::CallToolResult,
                                  ListResourcesResult, ReadResourceResult, SubscriptionAnswer>;

struct JSONRPCResponse {
  std::string jsonrpc = "2.0";
  std::optional<JsonValue> id;
  std::optional<ResultRecord> result;
  std::optional<RPCError> error;
};

struct JSONRPCNotification {
  std::string jsonrpc = "2.0";
  std::string method;
  std::optional<ResourceUpdatedNotification> params;
};

[[nodiscard]] JSONRPCResponse ResultResponse(const JSONRPCRequest& request, ResultRecord result);
[[nodiscard]] JSONRPCResponse ErrorResponse(const JSONRPCRequest& request, RPCError error);

// The "notifications/resources/updated" message for a resource, carrying record_json as its text.
[[nodiscard]] JSONRPCNotification CreateResourceNotification(std::string uri, std::string record_json);

// Compact JSON.
[[nodiscard]] std::string Serialize(const JSONRPCResponse& response);
[[nodiscard]] std::string Serialize(const JSONRPCNotification& notification);

void WriteJson(platform::JsonWriter& w, const RPCError& error);
void WriteJson(platform::JsonWriter& w, const ResultRecord& result);

// ---- Event-stream frames ---------------------------------------------------------------------------------

// "event: endpoint\ndata: /message?sessionId=ID\n\n".
[[nodiscard]] std::string EndpointEvent(std::string_view session_id);
// "event: message\ndata: JSON\n\n"; json is compact and so holds no line break.
[[nodiscard]] std::string MessageEvent(std::string_view json);

}  // namespace mcp
