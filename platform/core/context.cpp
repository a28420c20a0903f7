/*
 * Implements cancellation for contexts. A CancelState holds a flag and the callbacks to run when
 * it is set; a child state registers with its parent, so cancelling runs down the tree while the
 * child's ownership of its parent runs up. Callbacks are called with the mutex released, which
 * lets them use the same state again.
 */
#include "platform/core/context.hpp"

#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace detail {

class CancelState : public std::enable_shared_from_this<CancelState> {
 public:
  // Without this, a long-lived parent would collect a dead callback for each child that ended
  // before it.
  ~CancelState() {
    if (parent_) parent_->Remove(parent_registration_);
  }

  void LinkTo(const std::shared_ptr<CancelState>& parent) {
    parent_ = parent;
    // Weak, because the child owns its parent: a strong pointer in the parent's callback would
    // close a cycle and neither would be freed.
    std::weak_ptr<CancelState> self = weak_from_this();
    parent_registration_ = parent->Add([self] {
      if (auto s = self.lock()) s->Cancel();
    });
  }

  // Returns 0 when the callback already ran because the state was cancelled.
  std::uint64_t Add(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      if (!cancelled_) {
        // Numbers start at 1, leaving 0 to mean that nothing is registered.
        std::uint64_t id = ++next_id_;
        callbacks_.emplace(id, std::move(fn));
        return id;
      }
    }
    fn();
    return 0;
  }

  void Remove(std::uint64_t id) {
    if (id == 0) return;
    // Declared before the lock so that it is destroyed after the unlock; destroying what the
    // callback captured may call back into this state.
    std::function<void()> dropped;
    std::lock_guard lock(mu_);
    auto it = callbacks_.find(id);
    if (it != callbacks_.end()) {
      dropped = std::move(it->second);
      callbacks_.erase(it);
    }
  }

  void Cancel() {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
      std::lock_guard lock(mu_);
      if (cancelled_) return;
      cancelled_ = true;
      // Taking the whole map under the lock makes each callback run at most once, in order of
      // registration.
      callbacks.swap(callbacks_);
    }
    for (auto& [id, fn] : callbacks) fn();
  }

  bool Cancelled() {
    std::lock_guard lock(mu_);
    return cancelled_;
  }

 private:
  std::mutex mu_;
  bool cancelled_ = false;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, std::function<void()>> callbacks_;
  std::shared_ptr<CancelState> parent_;
  std::uint64_t parent_registration_ = 0;
};

}  // namespace detail

CancelSubscription& CancelSubscription::operator=(CancelSubscription&& other) noexcept {
  if (this != &other) {
    // Unregisters the callback held so far, which would otherwise stay registered with no one to
    // remove it.
    Reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CancelSubscription::Reset() {
  if (auto s = state_.lock()) s->Remove(id_);
  state_.reset();
  id_ = 0;
}

std::pair<Context, Canceller> Context::WithCancel() const {
  auto state = std::make_shared<detail::CancelState>();
  // cancel_ may be borrowed (a scoped value's context); the state's own ownership keeps it alive.
  if (cancel_) state->LinkTo(cancel_->shared_from_this());
  Context child = *this;
  child.cancel_ = state;
  return {std::move(child), Canceller(state)};
}

bool Context::Cancelled() const { return cancel_ && cancel_->Cancelled(); }

CancelSubscription Context::OnCancel(std::function<void()> fn) const {
  if (!cancel_) return {};
  // If the context has already ended, fn runs inside Add and the id is 0, which Remove ignores.
  std::uint64_t id = cancel_->Add(std::move(fn));
  return CancelSubscription(cancel_->weak_from_this(), id);
}

void Canceller::Cancel() const {
  if (state_) state_->Cancel();
}

}  // namespace platform
