#pragma once
// The mutate tool: GraphQL mutation text run field by field against the domain's create, update and
// delete operations, each answered with its complete record (a flag for a delete).
#include "graph/resolver.hpp"
#include "mcp/tools/result.hpp"
#include "platform/core/context.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {
class Schema;
}

namespace mcp::tools {

// Every failure is a result with isError set. Changes made by fields before a failing one stay.
[[nodiscard]] CallToolResult Mutate(const platform::Context& ctx, graph::Resolver& resolver,
                                    const platform::graphql::Schema& schema,
                                    const platform::graphql::ValueObject* arguments);
[[nodiscard]] CallToolResult Mutate(const platform::Context& ctx, const graph::MutationResolver& mutations,
                                    const platform::graphql::Schema& schema,
                                    const platform::graphql::ValueObject* arguments);

}  // namespace mcp::tools
