#pragma once
// Building a schema from SDL sources behind the built-in prelude.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphql/language/error.hpp"
#include "platform/graphql/schema/schema.hpp"

namespace platform::graphql {

struct SchemaSource {
  std::string name;
  std::string body;
  bool built_in = false;  // its types and directives count as built-in
};

// Parses the prelude and then the sources, builds the types with their extensions, checks the type-system
// rules, and appends __schema and __type to the query type. Every error carries its source name, line and
// column; a syntax error stops at once, other errors are all reported.
[[nodiscard]] Outcome<std::shared_ptr<const Schema>> LoadSchema(std::vector<SchemaSource> sources);

// The built-in definitions: the five scalars, @include, @skip, @deprecated, @specifiedBy, @defer, @oneOf
// and the introspection types.
[[nodiscard]] std::string_view PreludeText();
inline constexpr std::string_view kPreludeName = "prelude.graphql";

}  // namespace platform::graphql
