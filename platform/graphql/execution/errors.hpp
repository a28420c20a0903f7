#pragma once
// The errors of one response, kept with the request context and appended under a lock, and the default
// ways of presenting errors and recovering from faults.
#include <exception>
#include <functional>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

// Turns an error into what the client sees; the default gives it back unchanged.
using ErrorPresenter = std::function<GraphQLError(const Context& ctx, GraphQLError error)>;
// Turns a fault caught in a field into an error (which then gets the field's path).
using RecoverFunc = std::function<GraphQLError(const Context& ctx, std::exception_ptr fault)>;

// Writes the fault's text, an empty line and the current thread's stack to standard error; gives
// "internal system error".
[[nodiscard]] GraphQLError DefaultRecover(const Context& ctx, std::exception_ptr fault);

// A context with a fresh, empty error list; errors added under it (and under contexts derived from it) go
// there, through presenter (none: unchanged).
[[nodiscard]] Context WithErrorCollection(const Context& ctx, ErrorPresenter presenter = nullptr);
// The errors recorded so far under ctx's collection, leaving it empty.
[[nodiscard]] std::vector<GraphQLError> TakeErrors(const Context& ctx);
// A copy of them.
[[nodiscard]] std::vector<GraphQLError> GetErrors(const Context& ctx);

// The error placed at the current path (GetPath): one that already has a path keeps it.
[[nodiscard]] GraphQLError ErrorOnPath(const Context& ctx, GraphQLError error);
[[nodiscard]] GraphQLError ErrorOnPath(const Context& ctx, const Error& error);

// Records an error: placed on the current path as ErrorOnPath does, presented, appended. Without an error
// collection in ctx the error is dropped.
void AddError(const Context& ctx, GraphQLError error);
void AddError(const Context& ctx, const Error& error);
// Records each error of the list in turn.
void AddErrors(const Context& ctx, std::vector<GraphQLError> errors);

// True when an error whose path equals the current field's path exactly is already recorded.
[[nodiscard]] bool HasFieldError(const Context& ctx);
[[nodiscard]] bool HasErrorAt(const Context& ctx, const std::vector<PathSegment>& path);

}  // namespace platform::graphql
