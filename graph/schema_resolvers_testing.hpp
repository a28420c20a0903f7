#pragma once
// For the domain tests: a resolver over a temporary store, callers with chosen permission codes,
// and the operation log captured line by line at a fixed time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.hpp"
#include "auth/context.hpp"
#include "graph/resolver.hpp"
#include "logging/logging.hpp"
#include "models/testing/temp_store.hpp"

namespace graph::testing {

// The time every captured log line starts with.
inline constexpr std::string_view kLogTime = "2024-05-01 12:34:56";

// The error text of a failed result, or nullopt when it succeeded.
template <class T>
std::optional<std::string> ErrorOf(const platform::Result<T>& result) {
  if (result.ok()) return std::nullopt;
  return result.error().message;
}

// The sixteen codes the updates and deletes ask for.
inline std::vector<std::string> AllCodes() {
  std::vector<std::string> codes;
  for (const char* entity :
       {"user", "note", "role", "permission", "service", "task", "taskstatus", "message"}) {
    codes.push_back(std::string(entity) + ":update");
    codes.push_back(std::string(entity) + ":delete");
  }
  return codes;
}

class DomainTest : public ::testing::Test {
 protected:
  DomainTest()
      : tokens_(std::make_shared<const auth::Tokens>("0123456789abcdef0123456789abcdef")),
        resolver_(temp_.store(), tokens_),
        query_(resolver_),
        mutation_(resolver_),
        subscription_(resolver_) {
    logging::SetClock([] { return platform::Time::FromOffset(1714559696, 0, 7200); });
    logging::SetSink([log = log_](std::string_view line) {
      std::lock_guard lock(log->mu);
      log->lines.emplace_back(line);
    });
  }
  ~DomainTest() override {
    logging::SetSink({});
    logging::SetClock({});
  }

  static platform::Context Anonymous() { return platform::Context(); }
  static platform::Context As(const models::User& user, std::vector<std::string> codes = {}) {
    return auth::WithUser(platform::Context(), auth::UserContext{user.id, user.email, {}, std::move(codes)});
  }
  static platform::Context AsAdmin(const models::User& user) { return As(user, AllCodes()); }

  // The lines logged since the last call.
  std::vector<std::string> TakeLog() {
    std::lock_guard lock(log_->mu);
    return std::exchange(log_->lines, {});
  }
  // One captured line: the fixed time, then the fields as given.
  static std::string Line(std::string_view email, std::string_view operation, std::string_view detail) {
    std::string line(kLogTime);
    line.append(" ").append(email).append(" ").append(operation).append(" ").append(detail).append("\n");
    return line;
  }

  const models::Store& store() { return temp_.store(); }

  struct Log {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  models::testing::TempStore temp_;
  std::shared_ptr<const auth::Tokens> tokens_;
  Resolver resolver_;
  queryResolver query_;
  mutationResolver mutation_;
  subscriptionResolver subscription_;
};

}  // namespace graph::testing
