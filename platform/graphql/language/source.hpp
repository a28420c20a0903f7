#pragma once
// A GraphQL text and the positions inside it.
#include <cstdint>
#include <string>

namespace platform::graphql {

struct Source {
  std::string name = "GraphQL request";
  std::string body;
};

// 1-based. Columns count Unicode code points (an invalid UTF-8 byte counts as one), so an editor
// that shows characters agrees with them.
struct SourceLocation {
  uint32_t line = 0;
  uint32_t column = 0;
  friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

}  // namespace platform::graphql
