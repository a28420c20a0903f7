#pragma once
// kuv's GraphQL binding: the executable schema that joins the schema text built into this library to the
// domain operations behind ResolverRoot.
//
//   auto schema = graph::NewExecutableSchema({.resolvers = resolver});
//   auto handler = std::make_shared<platform::graphql::GraphQLHandler>(schema);
#include <memory>
#include <string_view>

#include "graph/generated_complexity.hpp"
#include "graph/resolver.hpp"
#include "platform/graphql/execution/executable_schema.hpp"

namespace platform::graphql {
class Schema;
}

namespace graph {

// The schema declares no directives, so there is nothing to implement.
struct DirectiveRoot {};

struct Config {
  std::shared_ptr<const platform::graphql::Schema> schema = nullptr;  // none: parsedSchema()
  std::shared_ptr<ResolverRoot> resolvers = nullptr;                  // must not be null
  DirectiveRoot directives = {};
  ComplexityRoot complexity = {};
};

[[nodiscard]] std::shared_ptr<platform::graphql::ExecutableSchema> NewExecutableSchema(Config config);

// "schema.graphqls" behind the built-in definitions, parsed and validated once; a schema error stops the
// program. Call it first thing at start-up.
[[nodiscard]] const std::shared_ptr<const platform::graphql::Schema>& parsedSchema();

// The text of a file built into this library ("schema.graphqls"); any other name stops the program with
// "codegen problem: NAME not available".
[[nodiscard]] std::string_view sourceData(std::string_view filename);

}  // namespace graph
