#pragma once
// Field contexts: the runtime's record of a field (or list element) being resolved. Installing one into a
// request context links it to the one that was current, its parent; the chain of parents gives every
// error its response path of response names and list indices. An installed context lives inside the request
// context that carries it, so it lasts as long as any context derived from it, its children's included.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

struct FieldContext;

// Decoded argument values by name, of whatever types the decoders yield.
class ArgumentMap {
 public:
  void Set(std::string name, std::any value);
  [[nodiscard]] const std::any* Find(std::string_view name) const;
  // The value when it is there and of type T, else null.
  template <class T>
  [[nodiscard]] const T* Get(std::string_view name) const {
    const std::any* value = Find(name);
    return value == nullptr ? nullptr : std::any_cast<T>(value);
  }
  // As Get, but a missing value or one of another type is a fault (std::logic_error), which the field's
  // recovery turns into "internal system error".
  template <class T>
  [[nodiscard]] const T& Require(std::string_view name) const {
    if (const T* value = Get<T>(name)) return *value;
    throw std::logic_error("argument \"" + std::string(name) + "\" is missing or of another type");
  }
  [[nodiscard]] size_t size() const { return entries_.size(); }
  [[nodiscard]] const std::vector<std::pair<std::string, std::any>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::any>> entries_;
};

// The field context of a sub-field, or why there is none. Child lookups only return their error; they record
// nothing. A lookup is a function, or a callable of at most two pointers that copies as plain bytes (a
// lambda holding pointers or views): a field context is made for every field of every object written, and
// its lookup then costs no more to make, move and drop than a pointer does. Empty: no lookup.
class ChildLookup {
 public:
  ChildLookup() = default;
  ChildLookup(std::nullptr_t) {}  // NOLINT: like an empty std::function
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ChildLookup> &&
                                              !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
  ChildLookup(F lookup) : invoke_(&Invoke<F>) {  // NOLINT: any such callable serves, as with std::function
    static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                  "a child lookup copies as plain bytes");
    static_assert(sizeof(F) <= sizeof(storage_) && alignof(F) <= alignof(void*), "a child lookup is small");
    ::new (static_cast<void*>(storage_)) F(lookup);
  }

  Result<FieldContext> operator()(const Context& ctx, const CollectedField& field) const;
  explicit operator bool() const { return invoke_ != nullptr; }

 private:
  using Invoker = Result<FieldContext> (*)(const void* lookup, const Context& ctx,
                                           const CollectedField& field);
  template <class F>
  static Result<FieldContext> Invoke(const void* lookup, const Context& ctx, const CollectedField& field);

  Invoker invoke_ = nullptr;
  alignas(void*) unsigned char storage_[2 * sizeof(void*)] = {};
};

struct FieldContext {
  const FieldContext* parent = nullptr;     // set by WithFieldContext
  std::string_view object;                  // the name of the type that declares the field
  const CollectedField* field = nullptr;    // none on root-object and list-element contexts
  std::shared_ptr<const ArgumentMap> args;  // none until decoded, and after a decoding failure
  std::optional<int64_t> index;             // list elements only
  // The field's value before conversion, once read; the one member written after installation.
  mutable std::any result;
  bool is_method = false;
  bool is_resolver = false;
  ChildLookup child;

  // Response names (aliases where given) and list indices from the root down to this context.
  [[nodiscard]] std::vector<PathSegment> Path() const;
};

inline Result<FieldContext> ChildLookup::operator()(const Context& ctx, const CollectedField& field) const {
  return invoke_(storage_, ctx, field);
}

template <class F>
Result<FieldContext> ChildLookup::Invoke(const void* lookup, const Context& ctx,
                                         const CollectedField& field) {
  return (*std::launder(static_cast<const F*>(lookup)))(ctx, field);
}

// What a field-context builder gives: the new context, and the error that stops the field (the builder has
// recorded it already). The context is there also when the error is.
struct FieldContextResult {
  FieldContext context;
  std::optional<GraphQLError> error;
};

// A context carrying field_context as the current one; sets its parent to the one ctx carries.
[[nodiscard]] Context WithFieldContext(const Context& ctx, FieldContext field_context);
// The current field context, or null.
[[nodiscard]] const FieldContext* GetFieldContext(const Context& ctx);

// A context carrying a new field context for element index of the list field current in ctx.
[[nodiscard]] Context WithElementContext(const Context& ctx, int64_t index);

// WithFieldContext and WithElementContext for one scope, without allocating: for a field or element whose
// reader, converter and everything below them keep no context beyond their call (see ScopedValue).
class ScopedFieldContext {
 public:
  ScopedFieldContext(const Context& ctx, FieldContext&& field_context);
  ScopedFieldContext(const Context& ctx, int64_t index);

  [[nodiscard]] const Context& context() const { return scoped_.context(); }

 private:
  ScopedValue<FieldContext> scoped_;
};

// A context with no field of its own whose object is the given root type ("Query"): root fields hang below
// it and their paths begin with their own response names.
[[nodiscard]] Context WithRootObjectContext(const Context& ctx, std::string_view root_type);

// Input paths: an argument or input field name, or a list index, below the current field. An error put on
// the path of such a context carries the field's path followed by these elements.
[[nodiscard]] Context WithPathElement(const Context& ctx, PathSegment element);
// The path of the current position: the current field's path, then the input path elements added since
// that field was installed.
[[nodiscard]] std::vector<PathSegment> GetPath(const Context& ctx);

// The record a root executor makes for each root field, for root-field interceptors.
struct RootFieldContext {
  std::string_view object;  // the root field's own name ("users")
  const CollectedField* field = nullptr;
};
[[nodiscard]] Context WithRootFieldContext(const Context& ctx, RootFieldContext root);
[[nodiscard]] const RootFieldContext* GetRootFieldContext(const Context& ctx);

}  // namespace platform::graphql
