/*
 * Translates the endpoint's JSON-RPC messages between wire text and records. ReadRequest takes a
 * body but keeps its params as a raw value, which a Decode overload reads once the method is
 * known. On the way out, ResultResponse or ErrorResponse joins a record to the request's id, and
 * Serialize writes it through the WriteJson overload for each type. Notifications start at
 * CreateResourceNotification and take the same path. EndpointEvent and MessageEvent put text into
 * event stream frames, and no state is shared between calls.
 */
#include "mcp/protocol.hpp"

#include <utility>

#include "platform/core/json_writer.hpp"

namespace mcp {
namespace {

using platform::JsonWriter;
using platform::graphql::Member;
using Kind = JsonValue::Kind;

// Reads into a local first, so a failed read leaves the field unset. An empty object still sets
// it: the capability is then present with its flag at the default.
bool ReadRoots(const JsonValue& value, std::optional<RootsCapability>& field) {
  if (value.is_null()) return true;
  RootsCapability roots;
  if (!ReadRecord(value, {Member("listChanged", roots.list_changed, ReadFlag)})) return false;
  field = roots;
  return true;
}

// None of the members are read, because the presence of the object is all that is recorded; null
// counts as absent.
bool ReadSampling(const JsonValue& value, std::optional<SamplingCapability>& field) {
  if (value.is_null()) return true;
  if (value.kind() != Kind::kObject) return false;
  field = SamplingCapability{};
  return true;
}

bool ReadCapabilities(const JsonValue& value, ClientCapabilities& out) {
  return ReadRecord(
      value, {Member("experimental", out.experimental, ReadTable), Member("roots", out.roots, ReadRoots),
              Member("sampling", out.sampling, ReadSampling)});
}

bool ReadInfo(const JsonValue& value, ImplementationInfo& out) {
  return ReadRecord(value, {Member("name", out.name, ReadText), Member("version", out.version, ReadText)});
}

// Wrapping the table as a value gives it the sorted keys and the last-value rule of
// WriteJsonValue.
void WriteJson(JsonWriter& w, const JsonObject& table) { WriteJsonValue(w, JsonValue::Object(table)); }

void WriteJson(JsonWriter& w, const ImplementationInfo& info) {
  w.BeginObject();
  w.Key("name").String(info.name);
  w.Key("version").String(info.version);
  w.EndObject();
}

void WriteJson(JsonWriter& w, const ServerCapabilities& capabilities) {
  w.BeginObject();
  // An empty table is treated like a missing one, unlike tools and resources below, where a
  // present but empty capability is written as {} because its presence is the message.
  if (capabilities.experimental && !capabilities.experimental->empty()) {
    w.Key("experimental");
    WriteJson(w, *capabilities.experimental);
  }
  if (capabilities.tools) {
    w.Key("tools").BeginObject();
    // Flags are written when true and left out when false, so tools without list_changed comes out
    // as "tools":{}.
    if (capabilities.tools->list_changed) w.Key("listChanged").Bool(true);
    w.EndObject();
  }
  if (capabilities.resources) {
    w.Key("resources").BeginObject();
    if (capabilities.resources->subscribe) w.Key("subscribe").Bool(true);
    if (capabilities.resources->list_changed) w.Key("listChanged").Bool(true);
    w.EndObject();
  }
  w.EndObject();
}

void WriteJson(JsonWriter& w, const InitializeResult& result) {
  w.BeginObject();
  w.Key("protocolVersion").String(result.protocol_version);
  w.Key("capabilities");
  WriteJson(w, result.capabilities);
  w.Key("serverInfo");
  WriteJson(w, result.server_info);
  if (!result.instructions.empty()) w.Key("instructions").String(result.instructions);
  w.EndObject();
}

// Writes {} so that a ping's response still has a result member.
void WriteJson(JsonWriter& w, const PingResult&) { w.BeginObject().EndObject(); }

void WriteJson(JsonWriter& w, const Tool& tool) {
  w.BeginObject();
  w.Key("name").String(tool.name);
  w.Key("description").String(tool.description);
  const InputSchema& schema = tool.input_schema;
  w.Key("inputSchema").BeginObject();
  w.Key("type").String(schema.type);
  if (!schema.properties.empty()) {
    w.Key("properties").BeginObject();
    for (const auto& [name, property] : schema.properties) {
      w.Key(name).BeginObject();
      w.Key("type").String(property.type);
      if (!property.description.empty()) w.Key("description").String(property.description);
      w.EndObject();
    }
    w.EndObject();
  }
  if (!schema.required.empty()) {
    w.Key("required").BeginArray();
    for (const std::string& name : schema.required) w.String(name);
    w.EndArray();
  }
  // Written even when false, since in JSON Schema a missing additionalProperties allows extra
  // members.
  w.Key("additionalProperties").Bool(schema.additional_properties);
  w.EndObject();
  w.EndObject();
}

void WriteJson(JsonWriter& w, const ListToolsResult& result) {
  w.BeginObject().Key("tools").BeginArray();
  for (const Tool& tool : result.tools) WriteJson(w, tool);
  w.EndArray().EndObject();
}

void WriteJson(JsonWriter& w, const Resource& resource) {
  w.BeginObject();
  w.Key("uri").String(resource.uri);
  w.Key("name").String(resource.name);
  if (!resource.description.empty()) w.Key("description").String(resource.description);
  if (!resource.mime_type.empty()) w.Key("mimeType").String(resource.mime_type);
  w.EndObject();
}

void WriteJson(JsonWriter& w, const ListResourcesResult& result) {
  w.BeginObject().Key("resources").BeginArray();
  for (const Resource& resource : result.resources) WriteJson(w, resource);
  w.EndArray().EndObject();
}

// The URI is written even when empty, as for a read without params; the other members are left out
// when empty.
void WriteJson(JsonWriter& w, const ResourceContents& contents) {
  w.BeginObject();
  w.Key("uri").String(contents.uri);
  if (!contents.mime_type.empty()) w.Key("mimeType").String(contents.mime_type);
  if (!contents.text.empty()) w.Key("text").String(contents.text);
  if (!contents.blob.empty()) w.Key("blob").String(contents.blob);
  w.EndObject();
}

void WriteJson(JsonWriter& w, const ReadResourceResult& result) {
  w.BeginObject().Key("contents").BeginArray();
  for (const ResourceContents& contents : result.contents) WriteJson(w, contents);
  w.EndArray().EndObject();
}

// One record answers both calls: the flag picks the key, and the value is true in either case, so
// an unsubscribe gives "unsubscribed":true and not "subscribed":false.
void WriteJson(JsonWriter& w, const SubscriptionAnswer& answer) {
  w.BeginObject();
  w.Key(answer.subscribed ? "subscribed" : "unsubscribed").Bool(true);
  w.Key("uri").String(answer.uri);
  w.EndObject();
}

void WriteJson(JsonWriter& w, const ResourceUpdatedNotification& notification) {
  w.BeginObject();
  w.Key("uri").String(notification.uri);
  w.Key("contents");
  WriteJson(w, notification.contents);
  w.EndObject();
}

}  // namespace

// The readers write straight into out, so its content counts only after a true result. The same
// holds for the other Decode overloads.
bool Decode(const JsonValue& params, InitializeParams& out) {
  return ReadRecord(params,
                    {Member("protocolVersion", out.protocol_version, ReadText),
                     Member("capabilities", out.capabilities, ReadCapabilities),
                     Member("clientInfo", out.client_info, ReadInfo), Member("_meta", out.meta, ReadTable)});
}

// Arguments must be an object or null, so ["x"] fails here. The types inside are left to the tool:
// {"query":5} passes.
bool Decode(const JsonValue& params, CallToolParams& out) {
  return ReadRecord(params,
                    {Member("name", out.name, ReadText), Member("arguments", out.arguments, ReadTable)});
}

// Checks the type of the URI and not its content, so an empty or unknown URI passes and has to be
// judged by the caller.
bool Decode(const JsonValue& params, ResourceParams& out) {
  return ReadRecord(params, {Member("uri", out.uri, ReadText)});
}

// Fails either with the parser's own error or, for valid JSON of the wrong shape, with the error
// made below.
platform::Result<JSONRPCRequest> ReadRequest(std::string_view body) {
  auto value = ReadJsonValue(body);
  if (!value.ok()) return value.error();
  JSONRPCRequest request;
  // The params stay undecoded until the method's handler reads them.
  const auto keep_params = [&](const JsonValue& v) {
    // Null params are the same as none. Accepting any other kind lets a request such as
    // "params":"query" through, so that the mismatch is reported for the method, with the
    // request's id, and does not reject the whole body.
    if (!v.is_null()) request.params = v;
    return true;
  };
  // The id may be any JSON value and is kept to be echoed; a null id reads as no id.
  const bool fits = ReadRecord(*value, {Member("jsonrpc", request.jsonrpc, ReadText),
                                        Member("id", request.id, ReadAny),
                                        Member("method", request.method, ReadText),
                                        {"params", keep_params}});
  if (!fits) return platform::Error("body is not a JSON-RPC request");
  return request;
}

// The id is copied as it stands, so a request without one gets a response without one. Error stays
// unset here, as result does in ErrorResponse, which keeps the two from appearing together.
JSONRPCResponse ResultResponse(const JSONRPCRequest& request, ResultRecord result) {
  JSONRPCResponse response;
  response.id = request.id;
  response.result = std::move(result);
  return response;
}

JSONRPCResponse ErrorResponse(const JSONRPCRequest& request, RPCError error) {
  JSONRPCResponse response;
  response.id = request.id;
  response.error = std::move(error);
  return response;
}

JSONRPCNotification CreateResourceNotification(std::string uri, std::string record_json) {
  JSONRPCNotification notification;
  notification.method = "notifications/resources/updated";
  ResourceUpdatedNotification params;
  // The URI is copied here and moved on the next line; swapping the two would give the contents a
  // moved-from string. The record goes in as text, so on the wire it is JSON inside a JSON string.
  params.contents = ResourceContents{uri, "application/json", std::move(record_json), ""};
  params.uri = std::move(uri);
  notification.params = std::move(params);
  return notification;
}

void WriteJson(JsonWriter& w, const RPCError& error) {
  w.BeginObject();
  w.Key("code").Int(error.code);
  w.Key("message").String(error.message);
  w.EndObject();
}

// The overload is chosen by the type the variant holds, so a type added to ResultRecord needs a
// WriteJson of its own.
void WriteJson(JsonWriter& w, const ResultRecord& result) {
  std::visit([&w](const auto& record) { WriteJson(w, record); }, result);
}

std::string Serialize(const JSONRPCResponse& response) {
  JsonWriter w;
  w.BeginObject();
  w.Key("jsonrpc").String(response.jsonrpc);
  // Left out, not written as null, when the request had no id: {"method":"ping"} is answered with
  // {"jsonrpc":"2.0","result":{}}.
  if (response.id) {
    w.Key("id");
    WriteJsonValue(w, *response.id);
  }
  if (response.result) {
    w.Key("result");
    WriteJson(w, *response.result);
  }
  if (response.error) {
    w.Key("error");
    WriteJson(w, *response.error);
  }
  w.EndObject();
  return w.Take();
}

// There is no id member, which in JSON-RPC is what tells the receiver not to answer.
std::string Serialize(const JSONRPCNotification& notification) {
  JsonWriter w;
  w.BeginObject();
  w.Key("jsonrpc").String(notification.jsonrpc);
  w.Key("method").String(notification.method);
  if (notification.params) {
    w.Key("params");
    WriteJson(w, *notification.params);
  }
  w.EndObject();
  return w.Take();
}

// For the session "s1" the data is /message?sessionId=s1, the path for the client's posts. The id
// is inserted without escaping, so it must already be fit for a URL. The blank line ends the
// event.
std::string EndpointEvent(std::string_view session_id) {
  std::string frame = "event: endpoint\ndata: /message?sessionId=";
  frame.append(session_id).append("\n\n");
  return frame;
}

// The JSON must be a single line, because a raw line break would end the data field early. Text
// written by JsonWriter has its strings escaped for this.
std::string MessageEvent(std::string_view json) {
  std::string frame = "event: message\ndata: ";
  frame.append(json).append("\n\n");
  return frame;
}

}  // namespace mcp
