#pragma once
// Collects the agent's log lines for a test's lifetime.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kuv_agent/log.hpp"

namespace kuv_agent::testing {

class CapturedLog {
 public:
  std::vector<std::string> Get() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool Has(const std::string& line) {
    std::vector<std::string> all = Get();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  bool HasPrefix(const std::string& prefix) {
    std::vector<std::string> all = Get();
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }
  // Waits (at most the limit, a guard against hangs) for a line starting with prefix.
  bool WaitFor(const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      return std::any_of(lines_.begin(), lines_.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  LogCapture capture_{[this](std::string_view line) {
    {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    }
    cv_.notify_all();
  }};
};

}  // namespace kuv_agent::testing
