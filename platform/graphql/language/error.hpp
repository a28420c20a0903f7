#pragma once
// Errors of the GraphQL runtime are data: a message, where it happened, and (during execution) a path.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/graphql/language/source.hpp"

namespace platform::graphql {

// A response key or a list index.
using PathSegment = std::variant<std::string, int64_t>;

struct GraphQLError {
  std::string message;
  std::vector<SourceLocation> locations;
  std::string source_name;  // the source of the first location; empty when unknown
  std::vector<PathSegment> path;

  GraphQLError() = default;
  explicit GraphQLError(std::string text, std::vector<SourceLocation> where = {}, std::string source = {})
      : message(std::move(text)), locations(std::move(where)), source_name(std::move(source)) {}

  // "name:line:column: message" ("name: message" without a location), name being source_name or "input".
  [[nodiscard]] std::string ToString() const;
  friend bool operator==(const GraphQLError&, const GraphQLError&) = default;
};

// A value, or the errors (at least one) that stopped it.
template <class T>
using Outcome = Result<T, std::vector<GraphQLError>>;

}  // namespace platform::graphql
