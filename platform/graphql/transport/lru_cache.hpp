#pragma once
// A bounded map that drops its least recently used entry when full. Every method locks, so one cache can
// serve all requests at once.
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::graphql {

template <class V>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // A hit becomes the most recently used entry.
  [[nodiscard]] std::optional<V> Get(std::string_view key) {
    std::lock_guard lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void Add(std::string key, V value) {
    std::lock_guard lock(mu_);
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    if (order_.size() >= capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(std::move(key), std::move(value));
    index_.emplace(std::string_view(order_.front().first), order_.begin());
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mu_);
    return order_.size();
  }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // Keys from the most to the least recently used.
  [[nodiscard]] std::vector<std::string> Keys() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> keys;
    keys.reserve(order_.size());
    for (const auto& entry : order_) keys.push_back(entry.first);
    return keys;
  }

 private:
  using Entry = std::pair<std::string, V>;
  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::list<Entry> order_;
  // Keys are views of the list's keys, so a long query text is held once.
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
};

}  // namespace platform::graphql
