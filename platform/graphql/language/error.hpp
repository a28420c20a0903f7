#pragma once
// Errors of the GraphQL runtime are data: a message, where it happened, and (during execution) a path.
#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Outcome(GraphQLError error)
      : v_(std::in_place_index<1>, std::vector<GraphQLError>{std::move(error)}) {}             // NOLINT
  Outcome(std::vector<GraphQLError> errors) : v_(std::in_place_index<1>, std::move(errors)) {  // NOLINT
    assert(!std::get<1>(v_).empty());
  }

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const T& operator*() const& { return value(); }

  const std::vector<GraphQLError>& errors() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, std::vector<GraphQLError>> v_;
};

}  // namespace platform::graphql
