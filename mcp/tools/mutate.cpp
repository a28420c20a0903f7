/*
 * Runs the mutation fields of a document by handing RunDocument the tool's own texts and a
 * callback that resolves one root field. The callback looks the field up through RunRootField and
 * turns a name that finds nothing into a failure, which ends the run.
 */
#include "mcp/tools/mutate.hpp"

#include <string>
#include <string_view>

#include "mcp/tools/operations.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::ValueObject;
using graph::MutationResolver;

// The one mutation the endpoint does not serve: its callers come with their user.
constexpr std::string_view kNotServed = "login";

}  // namespace

CallToolResult Mutate(const platform::Context& ctx, graph::Resolver& resolver, const gql::Schema& schema,
                      const ValueObject* arguments) {
  return Mutate(ctx, *resolver.Mutation(), schema, arguments);
}

CallToolResult Mutate(const platform::Context& ctx, const MutationResolver& mutations,
                      const gql::Schema& schema, const ValueObject* arguments) {
  static constexpr ToolTexts kTexts{"mutation", "Missing required 'mutation' parameter",
                                    "Mutation parse error: "};
  return RunDocument(schema, arguments, kTexts, gql::ast::OperationType::kMutation,
                     [&](const gql::ast::Field& field, const ValueObject& args) {
                       // The refused name skips the lookup and gets the same text as an unknown
                       // one, so callers cannot tell the two apart.
                       if (field.name.value != kNotServed) {
                         if (auto outcome = RunRootField(ctx, mutations, field.name.value, args)) {
                           return std::move(*outcome);
                         }
                       }
                       return Failure("unknown mutation: " + std::string(field.name.value));
                     });
}

}  // namespace mcp::tools
