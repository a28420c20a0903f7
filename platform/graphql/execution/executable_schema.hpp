#pragma once
// The seam between the GraphQL transports and an executable schema: the transports parse, validate and
// coerce a request into an OperationContext, put it into the request context, call Exec and take the
// operation's responses from the handler it returns (once over HTTP, until none over WebSocket).
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/execution/errors.hpp"
#include "platform/graphql/execution/response_value.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/input_value/value.hpp"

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
//
// A call may wait (a subscription waits for its next event, or for ctx to end). A transport that must not
// hold a thread while it waits calls WhenReady first: it runs fn once the next call will not wait (an event
// is there, the stream has ended, or ctx has ended), at once when that is already so or when the handler
// cannot tell. Queries and mutations never wait.
class ResponseHandler {
 public:
  using Next = std::function<std::optional<Response>(const Context&)>;
  using Ready = std::function<void(const Context&, std::function<void()>)>;

  ResponseHandler() = default;
  ResponseHandler(std::nullptr_t) {}  // NOLINT: like an empty std::function
  template <class F,
            class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ResponseHandler> &&
                                     std::is_invocable_r_v<std::optional<Response>, F&, const Context&>>>
  ResponseHandler(F next) : next_(std::move(next)) {}  // NOLINT: any callable serves, as with std::function
  ResponseHandler(Next next, Ready ready) : next_(std::move(next)), ready_(std::move(ready)) {}

  std::optional<Response> operator()(const Context& ctx) const { return next_(ctx); }
  void WhenReady(const Context& ctx, std::function<void()> fn) const {
    if (ready_) {
      ready_(ctx, std::move(fn));
    } else {
      fn();
    }
  }
  explicit operator bool() const { return static_cast<bool>(next_); }

 private:
  Next next_;
  Ready ready_;
};

// The function a root-field interceptor wraps: resolves the root field under the context it is given.
using RootResolver = std::function<ResponseValue(const Context&)>;
using RootFieldMiddleware = std::function<ResponseValue(const Context& ctx, const RootResolver& next)>;
// A field's reader, type-erased: an empty std::any is "no value at all".
using FieldReader = std::function<Result<std::any>(const Context&)>;
// Wraps every field's reader; the context it calls next with is the one the rest of the field runs under.
using FieldMiddleware = std::function<Result<std::any>(const Context& ctx, const FieldReader& next)>;

// Everything the executor needs of one parsed, validated operation.
struct OperationContext {
  std::string raw_query;
  std::string operation_name;
  std::shared_ptr<const ast::Document> document;
  const ast::OperationDefinition* operation = nullptr;  // inside *document
  ValueObject variables;                                // coerced against the operation's definitions
  bool disable_introspection = false;
  // The most bytes one response's data may take (0: no limit): a response that would take more is answered
  // with data null and the one error ResponseTooLarge gives, and stops being produced once it is past.
  size_t max_response_bytes = 0;

  // The schema the document was validated against; ExecuteOperation fills it from the executable schema
  // when it is null.
  std::shared_ptr<const Schema> schema;
  // Hooks; each may be left empty, meaning: call the field at once, call the reader at once, DefaultRecover,
  // present errors unchanged.
  RootFieldMiddleware root_field_middleware;
  FieldMiddleware field_middleware;
  RecoverFunc recover;
  ErrorPresenter error_presenter;
  // Collected fields of this operation (see CollectFields).
  FieldCollectionCache collected_fields;

  // Runs next through the root-field middleware.
  [[nodiscard]] ResponseValue RootField(const Context& ctx, const RootResolver& next) const {
    return root_field_middleware ? root_field_middleware(ctx, next) : next(ctx);
  }
  [[nodiscard]] GraphQLError Recover(const Context& ctx, std::exception_ptr fault) const {
    return recover ? recover(ctx, std::move(fault)) : DefaultRecover(ctx, std::move(fault));
  }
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
                                                          std::string_view field_name,
                                                          int64_t child_complexity,
                                                          const ValueObject& raw_args) const = 0;
  // Runs the operation found in ctx (GetOperationContext). Errors recorded while Exec runs are collected
  // by the caller, which then answers with them alone and never calls the handler.
  [[nodiscard]] virtual ResponseHandler Exec(const Context& ctx) = 0;
};

// What a transport calls for one operation: puts op into the context, runs Exec under an error
// collection and, when Exec recorded errors, answers once with those errors alone; otherwise calls
// Exec's handler under a fresh error collection each time and adds the errors of that call to its
// response. Each call of the returned handler runs with the context it is given, to which the operation
// context is added when it lacks one, and with a budget of op's max_response_bytes for its response
// (json_text.hpp). A fault that escapes Exec or the handler is recovered like a field's (op's recovery): from
// Exec, the answer is that error alone; from a call, that call answers null data with it.
[[nodiscard]] ResponseHandler ExecuteOperation(const Context& ctx, ExecutableSchema& schema,
                                               std::shared_ptr<const OperationContext> op);

// A response with one error and no data.
[[nodiscard]] Response ErrorResponse(std::string message);
// "response exceeds the size limit of N bytes".
[[nodiscard]] GraphQLError ResponseTooLarge(size_t limit);
// A handler that gives response on its first call and none afterwards.
[[nodiscard]] ResponseHandler OneShot(Response response);

}  // namespace platform::graphql
