#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kuv_agent::testing {

// Each expected line must appear, in this order, among the logged ones.
inline void ExpectInOrder(const std::vector<std::string>& logged, const std::vector<std::string>& expected) {
  auto at = logged.begin();
  for (const std::string& line : expected) {
    auto found = std::find(at, logged.end(), line);
    ASSERT_NE(found, logged.end()) << "missing or out of order: " << line;
    at = found + 1;
  }
}

}  // namespace kuv_agent::testing
