#pragma once
// A bounded first-in first-out queue between tasks: puts never wait (a full queue refuses), takes may
// wait, until an item comes, the queue is closed, or a stop is requested.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace kuv_agent {

template <class T>
class BlockingQueue {
 public:
  explicit BlockingQueue(std::size_t capacity) : capacity_(capacity) {}
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // False when the queue is full or closed; the item is then lost.
  bool TryPush(T item) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    cv_.notify_all();
    return true;
  }

  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  enum class Outcome { kItem, kClosed, kStopped, kTimedOut };

  // Waits for an item; items still queued are handed out before a close is reported.
  Outcome Pop(T& out, std::stop_token stop = {},
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    std::unique_lock lock(mu_);
    auto ready = [&] { return !items_.empty() || closed_; };
    if (deadline) {
      if (!cv_.wait_until(lock, stop, *deadline, ready)) {
        return stop.stop_requested() ? Outcome::kStopped : Outcome::kTimedOut;
      }
    } else if (!cv_.wait(lock, stop, ready)) {
      return Outcome::kStopped;
    }
    if (items_.empty()) return Outcome::kClosed;
    out = std::move(items_.front());
    items_.pop_front();
    return Outcome::kItem;
  }

  [[nodiscard]] std::size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace kuv_agent
