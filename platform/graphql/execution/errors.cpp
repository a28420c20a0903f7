/*
 * Keeps the errors of a running operation in a list that hangs off the context.
 * WithErrorCollection puts a shared list there, and contexts derived from it reach the same list
 * through ListOf. AddError places an error on the current path, passes it through the presenter
 * and appends it, and TakeErrors or GetErrors reads the result. Without a list, adding does
 * nothing and reading gives empty.
 */
#include "platform/graphql/execution/errors.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/graphql/execution/field_context.hpp"

namespace platform::graphql {
namespace {

// mu guards errors alone. presenter is set once at construction and read without the lock, so it
// may run on several threads at once.
struct ErrorList {
  explicit ErrorList(ErrorPresenter p) : presenter(std::move(p)) {}
  ErrorPresenter presenter;
  std::mutex mu;
  std::vector<GraphQLError> errors;
};

const ContextKey<std::shared_ptr<ErrorList>> kErrorsKey("graphql errors");

ErrorList* ListOf(const Context& ctx) {
  const auto* list = ctx.Value(kErrorsKey);
  return list == nullptr ? nullptr : list->get();
}

// Rethrowing is the only standard way to see what an exception_ptr holds. A std::runtime_error
// with text "boom" gives "std::runtime_error: boom"; if demangling fails, the raw type name stands
// in. The demangled buffer comes from malloc, hence std::free as its deleter.
std::string FaultText(const std::exception_ptr& fault) {
  if (!fault) return "unknown fault";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return std::string(status == 0 && name ? name.get() : typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "unknown fault";
  }
}

}  // namespace

GraphQLError DefaultRecover(const Context&, std::exception_ptr fault) {
  const std::string text = FaultText(fault);
  std::fprintf(stderr, "%s\n\n", text.c_str());
  // backtrace_symbols_fd writes straight to the descriptor, past stdio, so the text is flushed
  // first to stay ahead of the stack. The stack is the one at this call; the frames between the
  // throw and the catch are already unwound.
  std::fflush(stderr);
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  return GraphQLError("internal system error");
}

Context WithErrorCollection(const Context& ctx, ErrorPresenter presenter) {
  return ctx.WithValue(kErrorsKey, std::make_shared<ErrorList>(std::move(presenter)));
}

std::vector<GraphQLError> TakeErrors(const Context& ctx) {
  ErrorList* list = ListOf(ctx);
  if (list == nullptr) return {};
  std::lock_guard lock(list->mu);
  return std::exchange(list->errors, {});
}

std::vector<GraphQLError> GetErrors(const Context& ctx) {
  ErrorList* list = ListOf(ctx);
  if (list == nullptr) return {};
  std::lock_guard lock(list->mu);
  return list->errors;
}

GraphQLError ErrorOnPath(const Context& ctx, GraphQLError error) {
  if (error.path.empty()) error.path = GetPath(ctx);
  return error;
}

GraphQLError ErrorOnPath(const Context& ctx, const Error& error) {
  GraphQLError placed(error.message);
  placed.path = GetPath(ctx);
  return placed;
}

void AddError(const Context& ctx, GraphQLError error) {
  ErrorList* list = ListOf(ctx);
  if (list == nullptr) return;
  GraphQLError placed = ErrorOnPath(ctx, std::move(error));
  // The presenter is called before the lock is taken: mu is not recursive, so a presenter that
  // reads the errors of ctx would otherwise deadlock.
  if (list->presenter) placed = list->presenter(ctx, std::move(placed));
  std::lock_guard lock(list->mu);
  list->errors.push_back(std::move(placed));
}

void AddError(const Context& ctx, const Error& error) { AddError(ctx, GraphQLError(error.message)); }

void AddErrors(const Context& ctx, std::vector<GraphQLError> errors) {
  for (auto& error : errors) AddError(ctx, std::move(error));
}

// Paths are compared whole: an error at items, 0 does not count for items.
bool HasErrorAt(const Context& ctx, const std::vector<PathSegment>& path) {
  ErrorList* list = ListOf(ctx);
  if (list == nullptr) return false;
  std::lock_guard lock(list->mu);
  for (const auto& error : list->errors) {
    if (error.path == path) return true;
  }
  return false;
}

// Outside any field the path is empty, which matches errors recorded without a path.
bool HasFieldError(const Context& ctx) {
  const FieldContext* field_context = GetFieldContext(ctx);
  return HasErrorAt(ctx, field_context == nullptr ? std::vector<PathSegment>{} : field_context->Path());
}

}  // namespace platform::graphql
