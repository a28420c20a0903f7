#pragma once
// The seam between the GraphQL transports and an executable schema: the transports parse, validate and
// coerce a request into an OperationContext, put it into the request context, call Exec and take the
// operation's responses from the handler it returns (once over HTTP, until none over WebSocket).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/value/value.hpp"

namespace platform::graphql {

class Schema;

// One response of an operation. `data` is JSON text written by the executor ("null" for a null data),
// or absent when the response carries no data member.
struct Response {
  std::optional<std::string> data;
  std::vector<GraphQLError> errors;
  // JSON text of the "extensions" member, absent when there are none.
  std::optional<std::string> extensions;
};

// Gives the operation's next response, or none once it has nothing more to send. Called from one task
// at a time; a response stays valid until the next call.
using ResponseHandler = std::function<std::optional<Response>(const Context&)>;

// Everything the executor needs of one parsed, validated operation.
struct OperationContext {
  std::string raw_query;
  std::string operation_name;
  std::shared_ptr<const ast::Document> document;
  const ast::OperationDefinition* operation = nullptr;  // inside *document
  ValueObject variables;                                // coerced against the operation's definitions
  bool disable_introspection = false;
};

// Reached through the request context by the executor and the binding.
[[nodiscard]] Context WithOperationContext(const Context& ctx, std::shared_ptr<const OperationContext> op);
[[nodiscard]] const OperationContext* GetOperationContext(const Context& ctx);

class ExecutableSchema {
 public:
  virtual ~ExecutableSchema() = default;
  [[nodiscard]] virtual std::shared_ptr<const Schema> GetSchema() const = 0;
  // A field's cost for a complexity limit; none when unknown.
  [[nodiscard]] virtual std::optional<int64_t> Complexity(const Context& ctx, std::string_view type_name,
                                                          std::string_view field_name, int64_t child_complexity,
                                                          const ValueObject& raw_args) const = 0;
  // Runs the operation found in ctx (GetOperationContext). Errors recorded while Exec runs are collected
  // by the caller, which then answers with them alone and never calls the handler.
  [[nodiscard]] virtual ResponseHandler Exec(const Context& ctx) = 0;
};

// What a transport calls for one operation: puts op into the context, runs Exec under an error
// collection and, when Exec recorded errors, answers once with those errors alone; otherwise calls
// Exec's handler under a fresh error collection each time and adds the errors of that call to its
// response.
[[nodiscard]] ResponseHandler ExecuteOperation(const Context& ctx, ExecutableSchema& schema,
                                               std::shared_ptr<const OperationContext> op);

}  // namespace platform::graphql
