#pragma once
// For the domain tests: the shared domain as a GoogleTest fixture, the root resolvers at hand, and the
// operation log captured at a fixed time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/testing/domain.hpp"
#include "logging/logging.hpp"

namespace graph::testing {

// The time every captured log line starts with.
inline constexpr std::string_view kLogTime = "2024-05-01 12:34:56";

class DomainTest : public ::testing::Test {
 protected:
  DomainTest() {
    logging::SetClock([] { return platform::Time::FromOffset(1714559696, 0, 7200); });
  }
  ~DomainTest() override { logging::SetClock({}); }

  static platform::Context Anonymous() { return Domain::Anonymous(); }
  static platform::Context As(const models::User& user, std::vector<std::string> codes = {}) {
    return Domain::As(user, std::move(codes));
  }
  static platform::Context AsAdmin(const models::User& user) { return Domain::AsAdmin(user); }

  // The lines logged since the last call.
  std::vector<std::string> TakeLog() { return domain_.TakeLog(); }
  // One captured line: the fixed time, then the fields as given.
  static std::string Line(std::string_view email, std::string_view operation, std::string_view detail) {
    std::string line(kLogTime);
    line.append(" ").append(email).append(" ").append(operation).append(" ").append(detail).append("\n");
    return line;
  }

  const models::Store& store() { return temp_.store(); }

  Domain domain_;
  models::testing::TempStore& temp_ = domain_.store();
  const std::shared_ptr<const auth::Tokens>& tokens_ = domain_.tokens();
  Resolver& resolver_ = domain_.resolver();
  queryResolver query_{resolver_};
  mutationResolver mutation_{resolver_};
  subscriptionResolver subscription_{resolver_};
};

}  // namespace graph::testing
