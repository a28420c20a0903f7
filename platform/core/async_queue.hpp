#pragma once
// A bounded first-in first-out queue whose reader waits without holding a thread: instead of blocking,
// it leaves a callback that runs once an item is waiting or the queue closes. Offers never wait; a
// full queue refuses them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class AsyncQueue {
 public:
  explicit AsyncQueue(std::size_t capacity) : capacity_(capacity) {}
  AsyncQueue(const AsyncQueue&) = delete;
  AsyncQueue& operator=(const AsyncQueue&) = delete;

  // False when the queue is full or closed; the item is then dropped.
  bool TryPush(T item) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      if (closed_ || size_ >= capacity_) return false;
      if (size_ == ring_.size()) Grow();
      ring_[(head_ + size_) % ring_.size()] = std::move(item);
      ++size_;
      wake = std::exchange(waiter_, nullptr);
    }
    if (wake) wake();
    return true;
  }

  std::optional<T> TryPop() {
    std::lock_guard lock(mu_);
    if (size_ == 0) return std::nullopt;
    T item = std::move(ring_[head_]);
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return item;
  }

  // Refuses further items; those already queued can still be taken.
  void Close() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      closed_ = true;
      wake = std::exchange(waiter_, nullptr);
    }
    if (wake) wake();
  }

  // Closed and nothing left to take: the reader is done.
  [[nodiscard]] bool Finished() const {
    std::lock_guard lock(mu_);
    return closed_ && size_ == 0;
  }

  [[nodiscard]] std::size_t Size() const {
    std::lock_guard lock(mu_);
    return size_;
  }

  // Runs fn once, when an item is waiting or the queue is closed: at once on this thread when that
  // already holds, otherwise on the thread that pushes or closes. One waiter at a time; a new one
  // replaces the old.
  void OnReady(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      if (size_ == 0 && !closed_) {
        waiter_ = std::move(fn);
        return;
      }
    }
    fn();
  }

  // Forgets the waiter, so whatever it holds is released (a reader that stops early).
  void CancelWait() {
    std::function<void()> dropped;
    std::lock_guard lock(mu_);
    dropped = std::exchange(waiter_, nullptr);
  }

 private:
  // Under mu_. Storage doubles up to the capacity as items wait: a registry holds a queue per subscriber,
  // most of them idle or holding one item at a time, and a queue that never holds one costs no storage.
  void Grow() {
    std::vector<T> grown(std::min(capacity_, std::max<std::size_t>(1, 2 * ring_.size())));
    for (std::size_t i = 0; i < size_; ++i) grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
    ring_ = std::move(grown);
    head_ = 0;
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::vector<T> ring_;  // size_ items from head_, wrapping around
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  bool closed_ = false;
  std::function<void()> waiter_;
};

// A callback handed to something that may run it before it returns. The loop that armed it goes on
// itself in that case, so a burst of ready items never deepens the stack.
class Rearm {
 public:
  Rearm() : state_(std::make_shared<std::atomic<int>>(kPending)) {}
  // For the callback: true when it should go on with the loop, false when the arming side will.
  [[nodiscard]] static bool Fired(const std::shared_ptr<std::atomic<int>>& state) {
    int expected = kPending;
    return !state->compare_exchange_strong(expected, kFiredEarly);
  }
  // For the arming side once the call returned: true when the callback already fired.
  [[nodiscard]] bool FiredEarly() const {
    int expected = kPending;
    return !state_->compare_exchange_strong(expected, kArmed);
  }
  [[nodiscard]] const std::shared_ptr<std::atomic<int>>& state() const { return state_; }

 private:
  static constexpr int kPending = 0, kFiredEarly = 1, kArmed = 2;
  std::shared_ptr<std::atomic<int>> state_;
};

}  // namespace platform
