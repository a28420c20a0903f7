#pragma once
// For tests: waits for a condition that other threads make true, so that a test fails instead of hanging
// when it never does.
#include <chrono>
#include <thread>

namespace platform::testing {

// True once condition holds, false when it still does not after limit (generous: a loaded machine is slow).
template <class Condition>
[[nodiscard]] bool Eventually(Condition condition,
                              std::chrono::steady_clock::duration limit = std::chrono::seconds(10)) {
  for (auto deadline = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

}  // namespace platform::testing
