#pragma once
// Results and errors as values, shared by every layer. Exceptions are kept for faults.
#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// An error is its text. Wrapping prefixes context the way "failed to create task: %w" reads.
struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}

  [[nodiscard]] Error Wrap(std::string_view context) const {
    std::string text;
    text.reserve(context.size() + 2 + message.size());
    text.append(context).append(": ").append(message);
    return Error(std::move(text));
  }
  friend bool operator==(const Error&, const Error&) = default;
};

namespace detail {

// A failure may carry a list of errors (the GraphQL runtime reports them all); such a result is also built
// from one of them, and its list is never empty.
template <class E>
struct ErrorList {
  static constexpr bool kIsList = false;
  struct One {};  // never built: only holds the place of the single-error constructor
};
template <class X, class A>
struct ErrorList<std::vector<X, A>> {
  static constexpr bool kIsList = true;
  using One = X;
};

}  // namespace detail

template <class T, class E = Error>
class [[nodiscard]] Result {
  using List = detail::ErrorList<E>;

 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {   // NOLINT
    if constexpr (List::kIsList) assert(!std::get<1>(v_).empty());
  }
  Result(typename List::One error)  // NOLINT
      requires List::kIsList : v_(std::in_place_index<1>, E{std::move(error)}) {}

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }
  // The list form reads better under its plural name.
  const E& errors() const requires List::kIsList { return error(); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(!ok());
    return *error_;
  }
  E&& error() && {
    assert(!ok());
    return *std::move(error_);
  }

 private:
  std::optional<E> error_;
};

inline Result<void> Ok() { return {}; }

}  // namespace platform

// Passes a failed result's error up to the enclosing function, which returns a result with the same kind of
// error. KUV_TRY(expr) only checks; KUV_TRY(decl, expr) also declares decl with the value, as in
// KUV_TRY(auto rows, Query(db, sql)). The forms are told apart by their commas, so an expression with a
// comma outside parentheses (a template's arguments) is put in parentheses of its own.
#define KUV_TRY(...) KUV_TRY_PICK_(__VA_ARGS__, KUV_TRY_BIND_, KUV_TRY_CHECK_, unused)(__VA_ARGS__)

#define KUV_TRY_PICK_(_1, _2, name, ...) name
#define KUV_TRY_CHECK_(expr)                 \
  do {                                       \
    if (auto kuv_try_ = (expr); !kuv_try_) { \
      return std::move(kuv_try_).error();    \
    }                                        \
  } while (0)
#define KUV_TRY_BIND_(decl, expr) KUV_TRY_BIND_AS_(decl, expr, KUV_TRY_NAME_(kuv_try_, __COUNTER__))
#define KUV_TRY_NAME_(a, b) KUV_TRY_NAME2_(a, b)
#define KUV_TRY_NAME2_(a, b) a##b
#define KUV_TRY_BIND_AS_(decl, expr, tmp)  \
  auto tmp = (expr);                       \
  if (!tmp) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
