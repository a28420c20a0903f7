#pragma once
// The query tool: GraphQL query text run field by field against the domain's query operations, each
// answered with its complete records.
#include "graph/resolver.hpp"
#include "mcp/tools/result.hpp"
#include "platform/core/context.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {
class Schema;
}

namespace mcp::tools {

// Every failure is a result with isError set.
[[nodiscard]] CallToolResult Query(const platform::Context& ctx, graph::Resolver& resolver,
                                   const platform::graphql::Schema& schema,
                                   const platform::graphql::ValueObject* arguments);
[[nodiscard]] CallToolResult Query(const platform::Context& ctx, const graph::QueryResolver& queries,
                                   const platform::graphql::Schema& schema,
                                   const platform::graphql::ValueObject* arguments);

}  // namespace mcp::tools
