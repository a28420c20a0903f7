/*
 * Binds the shared document runner to the query operations. The overload taking a resolver only
 * fetches its query side and forwards; the other hands RunDocument the query texts, the query kind
 * and a callback that looks each field up by name in the root-field table.
 */
#include "mcp/tools/query.hpp"

#include <string>

#include "mcp/tools/operations.hpp"

namespace mcp::tools {

namespace gql = platform::graphql;
using graph::QueryResolver;

CallToolResult Query(const platform::Context& ctx, graph::Resolver& resolver, const gql::Schema& schema,
                     const gql::ValueObject* arguments) {
  return Query(ctx, *resolver.Query(), schema, arguments);
}

CallToolResult Query(const platform::Context& ctx, const QueryResolver& queries, const gql::Schema& schema,
                     const gql::ValueObject* arguments) {
  static constexpr ToolTexts kTexts{"query", "Missing required 'query' parameter", "Query parse error: "};
  return RunDocument(schema, arguments, kTexts, gql::ast::OperationType::kQuery,
                     [&](const gql::ast::Field& field, const gql::ValueObject& args) {
                       // Only a text identifier counts; an unquoted number passes the empty one.
                       if (auto outcome = RunRootField(ctx, queries, field.name.value, args)) {
                         return std::move(*outcome);
                       }
                       // No outcome means the table lacks the name, as with __typename, which gets
                       // past the schema check but has no operation.
                       return Failure("unknown field: " + std::string(field.name.value));
                     });
}

}  // namespace mcp::tools
