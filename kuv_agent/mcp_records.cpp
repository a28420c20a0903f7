#include "kuv_agent/mcp_records.hpp"

namespace kuv_agent {
namespace {

// A list member: absent or null gives no elements.
Result<const Json*> ListMember(const Json& object, std::string_view key) {
  const Json* member = PresentMember(object, key);
  if (member == nullptr) return member;
  if (!member->is_array()) {
    return Error("cannot read member \"" + std::string(key) + "\": expected array, got " +
                 std::string(TypeName(*member)));
  }
  return member;
}

Result<ImplementationInfo> DecodeImplementation(const Json& v) {
  ImplementationInfo info;
  KUV_TRY(ExpectObject(v, "ImplementationInfo"));
  KUV_TRY(ReadString(v, "name", info.name));
  KUV_TRY(ReadString(v, "version", info.version));
  return info;
}

Result<ServerCapabilities> DecodeCapabilities(const Json& v) {
  ServerCapabilities caps;
  KUV_TRY(ExpectObject(v, "ServerCapabilities"));
  if (const Json* tools = PresentMember(v, "tools")) {
    KUV_TRY(ExpectObject(*tools, "ToolsCapability"));
    bool changed = false;
    KUV_TRY(ReadBool(*tools, "listChanged", changed));
    caps.tools_list_changed = changed;
  }
  if (const Json* res = PresentMember(v, "resources")) {
    KUV_TRY(ExpectObject(*res, "ResourcesCapability"));
    bool subscribe = false;
    KUV_TRY(ReadBool(*res, "subscribe", subscribe));
    KUV_TRY(ReadBool(*res, "listChanged", caps.resources_list_changed));
    caps.resources_subscribe = subscribe;
  }
  return caps;
}

Result<Tool> DecodeTool(const Json& v) {
  Tool tool;
  KUV_TRY(ExpectObject(v, "Tool"));
  KUV_TRY(ReadString(v, "name", tool.name));
  KUV_TRY(ReadString(v, "description", tool.description));
  const Json* schema = PresentMember(v, "inputSchema");
  if (schema == nullptr) return tool;
  KUV_TRY(ExpectObject(*schema, "InputSchema"));
  InputSchema& s = tool.inputSchema;
  KUV_TRY(ReadString(*schema, "type", s.type));
  KUV_TRY(ReadStringList(*schema, "required", s.required));
  KUV_TRY(ReadBool(*schema, "additionalProperties", s.additionalProperties));
  if (const Json* props = PresentMember(*schema, "properties")) {
    KUV_TRY(ExpectObject(*props, "properties"));
    for (auto it = props->begin(); it != props->end(); ++it) {
      Property p;
      KUV_TRY(ExpectObject(it.value(), "Property"));
      KUV_TRY(ReadString(it.value(), "type", p.type));
      KUV_TRY(ReadString(it.value(), "description", p.description));
      s.properties[it.key()] = std::move(p);
    }
  }
  return tool;
}

Result<Resource> DecodeResource(const Json& v) {
  Resource r;
  KUV_TRY(ExpectObject(v, "Resource"));
  KUV_TRY(ReadString(v, "uri", r.uri));
  KUV_TRY(ReadString(v, "name", r.name));
  KUV_TRY(ReadString(v, "description", r.description));
  KUV_TRY(ReadString(v, "mimeType", r.mimeType));
  return r;
}

}  // namespace

Json MakeRequest(std::int64_t id, const std::string& method, const std::optional<Json>& params) {
  Json request = Json::object();
  request["jsonrpc"] = "2.0";
  request["id"] = id;
  request["method"] = method;
  if (params) request["params"] = *params;
  return request;
}

Json MakeInitializeParams() {
  Json params = Json::object();
  params["protocolVersion"] = kProtocolVersion;
  params["capabilities"] = Json::object();
  params["capabilities"]["roots"] = Json::object();
  params["clientInfo"] = Json::object();
  params["clientInfo"]["name"] = "KUV Agent";
  params["clientInfo"]["version"] = "1.0.0";
  return params;
}

Json MakeCallToolParams(const std::string& name, const std::optional<Json>& arguments) {
  Json params = Json::object();
  params["name"] = name;
  if (arguments && arguments->is_object() && !arguments->empty()) params["arguments"] = *arguments;
  return params;
}

Json MakeSubscribeParams(const std::string& uri) {
  Json params = Json::object();
  params["uri"] = uri;
  return params;
}

Result<JsonRpcResponse> DecodeResponse(const Json& v) {
  JsonRpcResponse response;
  KUV_TRY(ExpectObject(v, "JSONRPCResponse"));
  if (const Json* id = FindMember(v, "id")) response.id = *id;
  if (const Json* result = FindMember(v, "result")) response.result = *result;
  if (const Json* error = PresentMember(v, "error")) {
    KUV_TRY(ExpectObject(*error, "RPCError"));
    RpcError e;
    KUV_TRY(ReadInt64(*error, "code", e.code));
    KUV_TRY(ReadString(*error, "message", e.message));
    response.error = std::move(e);
  }
  return response;
}

Result<InitializeResult> DecodeInitializeResult(const Json& v) {
  InitializeResult result;
  KUV_TRY(ExpectObject(v, "InitializeResult"));
  KUV_TRY(ReadString(v, "protocolVersion", result.protocolVersion));
  KUV_TRY(ReadString(v, "instructions", result.instructions));
  if (const Json* caps = FindMember(v, "capabilities")) {
    Result<ServerCapabilities> c = DecodeCapabilities(*caps);
    if (!c) return c.error();
    result.capabilities = std::move(*c);
  }
  if (const Json* info = FindMember(v, "serverInfo")) {
    Result<ImplementationInfo> i = DecodeImplementation(*info);
    if (!i) return i.error();
    result.serverInfo = std::move(*i);
  }
  return result;
}

Result<std::vector<Tool>> DecodeListToolsResult(const Json& v) {
  KUV_TRY(ExpectObject(v, "ListToolsResult"));
  Result<const Json*> list = ListMember(v, "tools");
  if (!list) return list.error();
  std::vector<Tool> tools;
  if (*list == nullptr) return tools;
  for (const Json& item : **list) {
    Result<Tool> tool = DecodeTool(item);
    if (!tool) return tool.error();
    tools.push_back(std::move(*tool));
  }
  return tools;
}

Result<std::vector<Resource>> DecodeListResourcesResult(const Json& v) {
  KUV_TRY(ExpectObject(v, "ListResourcesResult"));
  Result<const Json*> list = ListMember(v, "resources");
  if (!list) return list.error();
  std::vector<Resource> resources;
  if (*list == nullptr) return resources;
  for (const Json& item : **list) {
    Result<Resource> r = DecodeResource(item);
    if (!r) return r.error();
    resources.push_back(std::move(*r));
  }
  return resources;
}

Result<CallToolResult> DecodeCallToolResult(const Json& v) {
  CallToolResult result;
  KUV_TRY(ExpectObject(v, "CallToolResult"));
  KUV_TRY(ReadBool(v, "isError", result.isError));
  Result<const Json*> list = ListMember(v, "content");
  if (!list) return list.error();
  if (*list == nullptr) return result;
  for (const Json& item : **list) {
    ContentBlock block;
    KUV_TRY(ExpectObject(item, "ContentBlock"));
    KUV_TRY(ReadString(item, "type", block.type));
    KUV_TRY(ReadString(item, "text", block.text));
    result.content.push_back(std::move(block));
  }
  return result;
}

}  // namespace kuv_agent
