#pragma once
// A request context: immutable values looked up through a parent chain, and a cancellation
// signal that flows from parent to child. Cheap to copy; safe to share between threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

// Values are found by the identity of their key object, never by its name, so two
// components cannot collide by choosing the same text.
template <class T>
class ContextKey {
 public:
  explicit constexpr ContextKey(const char* name) : name_(name) {}
  ContextKey(const ContextKey&) = delete;
  ContextKey& operator=(const ContextKey&) = delete;
  [[nodiscard]] const char* name() const { return name_; }

 private:
  const char* name_;
};

namespace detail {
struct ValueNode {
  std::shared_ptr<const ValueNode> parent;
  const void* key;
  const void* value;
};
// The link and its value in one allocation.
template <class T>
struct TypedValueNode : ValueNode {
  TypedValueNode(std::shared_ptr<const ValueNode> p, const void* k, T&& v)
      : ValueNode{std::move(p), k, nullptr}, stored(std::move(v)) {
    value = &stored;
  }
  TypedValueNode(const TypedValueNode&) = delete;
  TypedValueNode& operator=(const TypedValueNode&) = delete;
  T stored;
};
class CancelState;
}  // namespace detail

// Unregisters its callback when destroyed. A callback that already started may still be running.
class [[nodiscard]] CancelSubscription {
 public:
  CancelSubscription() = default;
  CancelSubscription(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  CancelSubscription(CancelSubscription&& other) noexcept { *this = std::move(other); }
  CancelSubscription& operator=(CancelSubscription&& other) noexcept;
  CancelSubscription(const CancelSubscription&) = delete;
  CancelSubscription& operator=(const CancelSubscription&) = delete;
  ~CancelSubscription() { Reset(); }
  void Reset();

 private:
  std::weak_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

class Canceller;
template <class T>
class ScopedValue;

class Context {
 public:
  // The background context: no values, never cancelled.
  Context() = default;

  template <class T>
  [[nodiscard]] Context WithValue(const ContextKey<T>& key, T value) const {
    Context child = *this;
    child.values_ = std::make_shared<const detail::TypedValueNode<T>>(values_, &key, std::move(value));
    return child;
  }

  // The nearest value stored under key, or null.
  template <class T>
  [[nodiscard]] const T* Value(const ContextKey<T>& key) const {
    for (const detail::ValueNode* n = values_.get(); n != nullptr; n = n->parent.get()) {
      if (n->key == &key) return static_cast<const T*>(n->value);
    }
    return nullptr;
  }

  // A child context that ends when the canceller fires or when this context ends.
  [[nodiscard]] std::pair<Context, Canceller> WithCancel() const;

  [[nodiscard]] bool Cancelled() const;

  // Runs fn once when the context ends; at once, on the calling thread, when it already has.
  // A context that can never end keeps nothing.
  [[nodiscard]] CancelSubscription OnCancel(std::function<void()> fn) const;

 private:
  template <class T>
  friend class ScopedValue;

  // The value chain, without a share in its ownership.
  [[nodiscard]] std::shared_ptr<const detail::ValueNode> BorrowValues() const {
    return Borrowed(values_.get());
  }
  // This context with node, which the caller keeps alive, at the head of its values. The cancellation state
  // is borrowed too: registrations reach it through its own shared ownership.
  [[nodiscard]] Context WithBorrowedNode(const detail::ValueNode* node) const {
    Context child;
    child.values_ = Borrowed(node);
    child.cancel_ =
        std::shared_ptr<detail::CancelState>(std::shared_ptr<detail::CancelState>(), cancel_.get());
    return child;
  }
  static std::shared_ptr<const detail::ValueNode> Borrowed(const detail::ValueNode* node) {
    return {std::shared_ptr<const detail::ValueNode>(), node};
  }

  std::shared_ptr<const detail::ValueNode> values_;
  std::shared_ptr<detail::CancelState> cancel_;
};

// A value installed for as long as this object lives, without allocating: for work that keeps no context
// beyond a scope. Neither the context it gives nor any context derived from it may be used once it is gone,
// and the parent context must outlive it.
template <class T>
class ScopedValue {
 public:
  ScopedValue(const Context& parent, const ContextKey<T>& key, T&& value)
      : node_(parent.BorrowValues(), &key, std::move(value)), context_(parent.WithBorrowedNode(&node_)) {}
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

  [[nodiscard]] const Context& context() const { return context_; }
  [[nodiscard]] const T& value() const { return node_.stored; }

 private:
  detail::TypedValueNode<T> node_;
  Context context_;
};

class Canceller {
 public:
  Canceller() = default;
  explicit Canceller(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  void Cancel() const;

 private:
  std::shared_ptr<detail::CancelState> state_;
};

}  // namespace platform
