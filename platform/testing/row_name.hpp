#pragma once
// For tables of GoogleTest cases: each case's test name made from its own name, every character but
// letters and digits turned into '_', which test names may not hold.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace platform::testing {

struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    std::string name;
    for (char c : std::string_view(info.param.name)) {
      name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return name;
  }
};

}  // namespace platform::testing
