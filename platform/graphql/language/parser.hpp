#pragma once
// Parsing of executable and type-system documents.
#include <cstdint>
#include <memory>

#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

struct ParseOptions {
  // Nested selection sets, list and object values and list types together; deeper input is a syntax error.
  uint32_t max_depth = 512;
};

// Parses any document: operations, fragments, type definitions and extensions. Validation decides which
// kinds a caller accepts. A failure is one error whose message begins "Syntax Error: ".
[[nodiscard]] Outcome<std::shared_ptr<const ast::Document>> Parse(Source source,
                                                                  const ParseOptions& options = {});

}  // namespace platform::graphql
