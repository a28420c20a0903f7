/*
 * Builds the JSON the agent sends and turns received JSON into the records of the header. Each
 * public decoder first insists on an object, then reads its members, passing nested objects and
 * list elements to the decoders in the anonymous namespace. The first check or read that fails
 * ends the whole decode with its error, so a caller gets a filled record or an error, not a
 * half-read record. Nothing is kept between calls.
 */
#include "kuv_agent/mcp_records.hpp"

#include <initializer_list>
#include <utility>

namespace kuv_agent {
namespace {

// The elements of a list member, each decoded; absent or null gives none.
template <class T>
Result<std::vector<T>> ReadList(const Json& object, std::string_view key, Result<T> (*decode)(const Json&)) {
  Result<const Json*> list = ListMember(object, key);
  if (!list) return list.error();
  std::vector<T> items;
  // No list to read is a success with an empty vector. This test has to stay ahead of the loop,
  // where the first star unwraps the Result and the second follows the pointer.
  if (*list == nullptr) return items;
  for (const Json& item : **list) {
    Result<T> one = decode(item);
    // One bad element fails the whole list: if the second of three is bad, the first is thrown
    // away and the third is not decoded.
    if (!one) return one.error();
    items.push_back(std::move(*one));
  }
  return items;
}

// A record whose members are all texts, read in the order of fields.
Result<void> ReadTextRecord(const Json& v, std::string_view record,
                            std::initializer_list<std::pair<std::string_view, std::string*>> fields) {
  KUV_TRY(ExpectObject(v, record));
  // The pointers lead into the caller's record, so the fields before a failing one are already
  // written by then. The callers return the error in place of that record.
  for (const auto& [key, field] : fields) KUV_TRY(ReadString(v, key, *field));
  return Ok();
}

Result<ImplementationInfo> DecodeImplementation(const Json& v) {
  ImplementationInfo info;
  KUV_TRY(ReadTextRecord(v, "ImplementationInfo", {{"name", &info.name}, {"version", &info.version}}));
  return info;
}

Result<ServerCapabilities> DecodeCapabilities(const Json& v) {
  ServerCapabilities caps;
  KUV_TRY(ExpectObject(v, "ServerCapabilities"));
  if (const Json* tools = PresentMember(v, "tools")) {
    KUV_TRY(ExpectObject(*tools, "ToolsCapability"));
    // ReadBool fills a plain bool, so the value passes through a local. The optional is then set
    // even when the flag is false, which keeps "tools without the flag on" apart from "no tools",
    // where it stays empty.
    bool changed = false;
    KUV_TRY(ReadBool(*tools, "listChanged", changed));
    caps.tools_list_changed = changed;
  }
  if (const Json* res = PresentMember(v, "resources")) {
    KUV_TRY(ExpectObject(*res, "ResourcesCapability"));
    bool subscribe = false;
    KUV_TRY(ReadBool(*res, "subscribe", subscribe));
    // This flag is a plain bool: false may also mean that there was no "resources" member. Only
    // resources_subscribe tells the two apart.
    KUV_TRY(ReadBool(*res, "listChanged", caps.resources_list_changed));
    caps.resources_subscribe = subscribe;
  }
  return caps;
}

Result<Tool> DecodeTool(const Json& v) {
  Tool tool;
  KUV_TRY(ReadTextRecord(v, "Tool", {{"name", &tool.name}, {"description", &tool.description}}));
  const Json* schema = PresentMember(v, "inputSchema");
  // A tool without a schema is accepted and keeps the default InputSchema: empty type, no
  // properties, nothing required.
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
  KUV_TRY(ReadTextRecord(
      v, "Resource",
      {{"uri", &r.uri}, {"name", &r.name}, {"description", &r.description}, {"mimeType", &r.mimeType}}));
  return r;
}

// Only type and text are carried over; whatever else a block holds is lost here.
Result<ContentBlock> DecodeContentBlock(const Json& v) {
  ContentBlock block;
  KUV_TRY(ReadTextRecord(v, "ContentBlock", {{"type", &block.type}, {"text", &block.text}}));
  return block;
}

}  // namespace

Json MakeRequest(std::int64_t id, const std::string& method, const std::optional<Json>& params) {
  Json request = Json::object();
  request["jsonrpc"] = "2.0";
  request["id"] = id;
  request["method"] = method;
  // What counts is whether the optional is set: one that holds a JSON null still writes
  // "params":null.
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
  // An empty object and any value that is not an object, such as an array or a string, are left
  // out too, without an error.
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
  // The id and the result are copied without a check of their type; only the error is read into a
  // record. An answer with both result and error, or with neither, still decodes, so the caller
  // has to look at which of the two is set.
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
  return ReadList(v, "tools", DecodeTool);
}

Result<std::vector<Resource>> DecodeListResourcesResult(const Json& v) {
  KUV_TRY(ExpectObject(v, "ListResourcesResult"));
  return ReadList(v, "resources", DecodeResource);
}

Result<CallToolResult> DecodeCallToolResult(const Json& v) {
  CallToolResult result;
  KUV_TRY(ExpectObject(v, "CallToolResult"));
  // A tool that failed still decodes successfully: the failure shows only in isError, with the
  // content read as usual.
  KUV_TRY(ReadBool(v, "isError", result.isError));
  Result<std::vector<ContentBlock>> content = ReadList(v, "content", DecodeContentBlock);
  if (!content) return content.error();
  result.content = std::move(*content);
  return result;
}

}  // namespace kuv_agent
