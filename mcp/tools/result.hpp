#pragma once
// What a tool call answers: one text block, marked when it reports a failure.
#include <string>
#include <vector>

namespace platform {
class JsonWriter;
}

namespace mcp::tools {

struct ContentBlock {
  std::string type;  // always "text" here
  std::string text;
};

struct CallToolResult {
  std::vector<ContentBlock> content;
  bool is_error = false;
};

[[nodiscard]] CallToolResult TextResult(std::string text);
[[nodiscard]] CallToolResult ErrorResult(std::string text);

void WriteJson(platform::JsonWriter& w, const ContentBlock& block);
void WriteJson(platform::JsonWriter& w, const CallToolResult& result);

}  // namespace mcp::tools
