/*
 * Turns a decoded request into an operation ready to run, stopping at the first step that fails.
 * The query text is settled first, because it is the key to the document cache; then come the
 * document, the choice of operation, the transport's check and the variables. The resulting
 * context shares ownership of the document and schema, so it can outlive the call, and Execute
 * later runs it.
 */
#include "platform/graphql/transport/request_runner.hpp"

#include <utility>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/validation/validate.hpp"
#include "platform/graphql/coercion/operation.hpp"
#include "platform/graphql/coercion/variables.hpp"

namespace platform::graphql {

namespace {

// The null operation beside the failure is how callers tell that nothing can be run.
Prepared Fail(RequestFailure::Kind kind, std::vector<GraphQLError> errors, std::string code = {}) {
  return Prepared{nullptr, RequestFailure{kind, std::move(errors), std::move(code)}};
}

}  // namespace

RequestRunner::RequestRunner(std::shared_ptr<ExecutableSchema> schema, RunnerSettings settings)
    : schema_(std::move(schema)), settings_(std::move(settings)) {}

Prepared RequestRunner::Prepare(RawParams params, const OperationCheck& check) const {
  using Kind = RequestFailure::Kind;
  if (settings_.persisted) {
    if (auto failure = ApplyPersistedQuery(*settings_.persisted, params.extensions, params.query)) {
      return Fail(Kind::kRequest, {GraphQLError(failure->message)}, failure->code);
    }
  }

  // Held once, so that validation, coercion and execution all work with the same schema object.
  const std::shared_ptr<const Schema> schema = schema_->GetSchema();
  std::shared_ptr<const ast::Document> document;
  if (settings_.documents) {
    if (auto hit = settings_.documents->Get(params.query)) document = std::move(*hit);
  }
  if (!document) {
    auto parsed = Parse(Source{"GraphQL request", params.query});
    if (!parsed.ok()) return Fail(Kind::kDocument, parsed.errors());
    std::vector<GraphQLError> invalid = Validate(*schema, **parsed);
    if (!invalid.empty()) return Fail(Kind::kDocument, std::move(invalid));
    document = std::move(parsed).value();
    // Reached only after validation succeeded, which is why a hit above can skip both parsing and
    // validation.
    if (settings_.documents) settings_.documents->Add(params.query, document);
  }

  auto operation = SelectOperation(*document, params.operation_name);
  if (!operation.ok()) return Fail(Kind::kRequest, operation.errors());
  // Asked before the variables are coerced, so a forbidden operation is reported as refused even
  // if its variables are wrong too.
  if (check) {
    if (auto refusal = check(**operation)) return Fail(Kind::kRefused, {GraphQLError(std::move(*refusal))});
  }

  // A null pointer tells coercion that no variables were sent.
  auto variables =
      CoerceVariableValues(*schema, **operation, params.variables ? &*params.variables : nullptr);
  if (!variables.ok()) return Fail(Kind::kRequest, variables.errors());

  auto op = std::make_shared<OperationContext>();
  op->raw_query = std::move(params.query);
  op->operation_name = std::move(params.operation_name);
  op->document = std::move(document);
  // Points into the document's tree, so op must keep document alive along with it.
  op->operation = *operation;
  op->variables = std::move(variables).value();
  op->disable_introspection = !settings_.introspection;
  op->max_response_bytes = settings_.max_response_bytes;
  // The schema it was validated against; execution would otherwise copy the whole operation to add it.
  op->schema = schema;
  return Prepared{std::move(op), std::nullopt};
}

ResponseHandler RequestRunner::Execute(const Context& ctx, std::shared_ptr<const OperationContext> op) const {
  return ExecuteOperation(ctx, *schema_, std::move(op));
}

}  // namespace platform::graphql
