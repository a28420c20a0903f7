/*
 * Runs one operation against an executable schema and wraps the handler it returns.
 * ExecuteOperation layers the operation and an error list onto the context and calls Exec once;
 * recorded errors become a single response, otherwise each later call gets its own error list and,
 * with a limit set, its own byte budget. The wrapping lambdas hold op by shared pointer, so the
 * operation lives as long as the returned handler.
 */
#include "platform/graphql/execution/executable_schema.hpp"

#include <string>

#include "platform/graphql/execution/json_text.hpp"

namespace platform::graphql {
namespace {

const ContextKey<std::shared_ptr<const OperationContext>> kOperationKey("graphql operation context");

}  // namespace

Context WithOperationContext(const Context& ctx, std::shared_ptr<const OperationContext> op) {
  return ctx.WithValue(kOperationKey, std::move(op));
}

const OperationContext* GetOperationContext(const Context& ctx) {
  const auto* op = ctx.Value(kOperationKey);
  return op == nullptr ? nullptr : op->get();
}

Response ErrorResponse(std::string message) {
  Response response;
  response.errors.emplace_back(std::move(message));
  return response;
}

GraphQLError ResponseTooLarge(size_t limit) {
  return GraphQLError("response exceeds the size limit of " + std::to_string(limit) + " bytes");
}

// The response sits behind a shared pointer because std::function copies its callable: copies of
// the handler share it, and only the first call on any of them gets it. The reset is needed since
// a moved-from optional still counts as holding a value.
ResponseHandler OneShot(Response response) {
  auto pending = std::make_shared<std::optional<Response>>(std::move(response));
  return ResponseHandler([pending](const Context&) -> std::optional<Response> {
    std::optional<Response> out = std::move(*pending);
    pending->reset();
    return out;
  });
}

ResponseHandler ExecuteOperation(const Context& ctx, ExecutableSchema& schema,
                                 std::shared_ptr<const OperationContext> op) {
  // The given operation is const and may be shared, so the schema is filled into a copy, which
  // starts with an empty field cache.
  if (op->schema == nullptr) {
    auto filled = std::make_shared<OperationContext>(*op);
    filled->schema = schema.GetSchema();
    op = std::move(filled);
  }
  const ErrorPresenter presenter = op->error_presenter;
  const Context op_ctx = WithOperationContext(ctx, op);
  const Context exec_ctx = WithErrorCollection(op_ctx, presenter);
  ResponseHandler exec;
  try {
    exec = schema.Exec(exec_ctx);
  } catch (...) {
    AddError(exec_ctx, op->Recover(exec_ctx, std::current_exception()));
  }
  std::vector<GraphQLError> errors = TakeErrors(exec_ctx);
  if (!errors.empty()) {
    Response response;
    response.errors = std::move(errors);
    return OneShot(std::move(response));
  }
  // No handler and no errors means nothing to send, so the caller gets a callable handler that
  // ends at once instead of an empty one.
  if (!exec) return ResponseHandler([](const Context&) -> std::optional<Response> { return std::nullopt; });

  // A context that already carries an operation is left as it is; op is added only where there is
  // none.
  auto with_op = [op](const Context& call_ctx) {
    return GetOperationContext(call_ctx) != nullptr ? call_ctx : WithOperationContext(call_ctx, op);
  };
  ResponseHandler::Next next = [exec, with_op, presenter,
                                op](const Context& call_ctx) -> std::optional<Response> {
    Context collecting = WithErrorCollection(with_op(call_ctx), presenter);
    std::shared_ptr<ResponseBudget> budget;
    if (op->max_response_bytes != 0) {
      // Made anew for each call, so the responses of a subscription do not add up against one
      // limit.
      budget = std::make_shared<ResponseBudget>(op->max_response_bytes);
      collecting = WithResponseBudget(collecting, budget);
    }
    std::optional<Response> response;
    try {
      response = exec(collecting);
    } catch (...) {
      // A fault the executable schema let through: the operation answers null data rather than nothing.
      AddError(collecting, op->Recover(collecting, std::current_exception()));
      response.emplace().data = "null";
    }
    // Both tests are needed: the budget tells of production stopped midway, the size covers data
    // that was not counted against it. With a limit of 100, data of 100 bytes passes and 101 is
    // dropped.
    if (response && budget != nullptr &&
        (budget->exceeded() || (response->data && response->data->size() > op->max_response_bytes))) {
      // What was produced is dropped, and so are the errors of its fields: they belong to data nobody gets.
      GraphQLError error = ResponseTooLarge(op->max_response_bytes);
      if (presenter) error = presenter(collecting, std::move(error));
      // emplace replaces the whole response, so errors and extensions the handler had set go too.
      // Returning here also leaves the collected errors untaken.
      response.emplace().data = "null";
      response->errors.push_back(std::move(error));
      return response;
    }
    std::vector<GraphQLError> call_errors = TakeErrors(collecting);
    if (response && !call_errors.empty()) {
      // Errors the handler put in the response itself stay ahead of those recorded during the
      // call.
      response->errors.insert(response->errors.end(), std::make_move_iterator(call_errors.begin()),
                              std::make_move_iterator(call_errors.end()));
    }
    return response;
  };
  // Waiting produces no data, so the context goes through without an error list or budget. If exec
  // has no readiness hook, its WhenReady runs fn at once.
  ResponseHandler::Ready ready = [exec](const Context& call_ctx, std::function<void()> fn) {
    exec.WhenReady(call_ctx, std::move(fn));
  };
  return ResponseHandler(std::move(next), std::move(ready));
}

}  // namespace platform::graphql
