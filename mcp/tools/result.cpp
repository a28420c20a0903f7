/*
 * Builds the one-block answers of the tools and writes them as JSON. An error is a text result
 * with the flag set, so both kinds share one shape and the result writer goes through the block
 * writer.
 */
#include "mcp/tools/result.hpp"

#include <utility>

#include "platform/core/json_writer.hpp"

namespace mcp::tools {

CallToolResult TextResult(std::string text) {
  CallToolResult result;
  result.content.push_back(ContentBlock{"text", std::move(text)});
  return result;
}

CallToolResult ErrorResult(std::string text) {
  CallToolResult result = TextResult(std::move(text));
  result.is_error = true;
  return result;
}

void WriteJson(platform::JsonWriter& w, const ContentBlock& block) {
  w.BeginObject();
  w.Key("type").String(block.type);
  w.Key("text").String(block.text);
  w.EndObject();
}

void WriteJson(platform::JsonWriter& w, const CallToolResult& result) {
  w.BeginObject();
  w.Key("content").BeginArray();
  for (const ContentBlock& block : result.content) WriteJson(w, block);
  w.EndArray();
  // Success leaves the key out, so its absence means false.
  if (result.is_error) w.Key("isError").Bool(true);
  w.EndObject();
}

}  // namespace mcp::tools
