#include "mcp/tools/query.hpp"

#include <string>
#include <string_view>
#include <unordered_map>

#include "mcp/tools/operations.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using graph::QueryResolver;

using QueryField = FieldOutcome (*)(const platform::Context&, const QueryResolver&, std::string_view id);

const std::unordered_map<std::string_view, QueryField>& QueryFields() {
  using C = const platform::Context&;
  using Q = const QueryResolver&;
  using Id = std::string_view;
  static const std::unordered_map<std::string_view, QueryField> fields = {
      {"users", [](C ctx, Q q, Id) { return Written(q.Users(ctx)); }},
      {"user", [](C ctx, Q q, Id id) { return Written(q.User(ctx, id)); }},
      {"notes", [](C ctx, Q q, Id) { return Written(q.Notes(ctx)); }},
      {"note", [](C ctx, Q q, Id id) { return Written(q.Note(ctx, id)); }},
      {"roles", [](C ctx, Q q, Id) { return Written(q.Roles(ctx)); }},
      {"role", [](C ctx, Q q, Id id) { return Written(q.Role(ctx, id)); }},
      {"permissions", [](C ctx, Q q, Id) { return Written(q.Permissions(ctx)); }},
      {"permission", [](C ctx, Q q, Id id) { return Written(q.Permission(ctx, id)); }},
      {"services", [](C ctx, Q q, Id) { return Written(q.Services(ctx)); }},
      {"service", [](C ctx, Q q, Id id) { return Written(q.Service(ctx, id)); }},
      {"tasks", [](C ctx, Q q, Id) { return Written(q.Tasks(ctx)); }},
      {"task", [](C ctx, Q q, Id id) { return Written(q.Task(ctx, id)); }},
      {"taskStatuses", [](C ctx, Q q, Id) { return Written(q.TaskStatuses(ctx)); }},
      {"taskStatus", [](C ctx, Q q, Id id) { return Written(q.TaskStatus(ctx, id)); }},
      {"messages", [](C ctx, Q q, Id) { return Written(q.Messages(ctx)); }},
      {"message", [](C ctx, Q q, Id id) { return Written(q.Message(ctx, id)); }},
  };
  return fields;
}

}  // namespace

CallToolResult Query(const platform::Context& ctx, graph::Resolver& resolver, const gql::Schema& schema,
                     const gql::ValueObject* arguments) {
  return Query(ctx, *resolver.Query(), schema, arguments);
}

CallToolResult Query(const platform::Context& ctx, const QueryResolver& queries, const gql::Schema& schema,
                     const gql::ValueObject* arguments) {
  static constexpr ToolTexts kTexts{"query", "Missing required 'query' parameter", "Query parse error: "};
  return RunDocument(schema, arguments, kTexts, gql::ast::OperationType::kQuery,
                     [&](const gql::ast::Field& field, const gql::ValueObject& args) {
                       auto at = QueryFields().find(field.name.value);
                       if (at == QueryFields().end()) {
                         return Failure("unknown field: " + std::string(field.name.value));
                       }
                       // Only a text identifier counts; an unquoted number passes the empty one.
                       return at->second(ctx, queries, getString(args, "id"));
                     });
}

}  // namespace mcp::tools
