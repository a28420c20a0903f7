/*
 * Builds a resolver over a temporary store, makes tokens and caller contexts for tests, and
 * gathers log lines in memory until they are taken.
 */
#include "graph/testing/domain.hpp"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "logging/logging.hpp"

namespace graph::testing {

std::vector<std::string> AllCodes() {
  // Eight entities with two actions each give sixteen codes, from "user:update" to
  // "message:delete".
  std::vector<std::string> codes;
  for (const char* entity :
       {"user", "note", "role", "permission", "service", "task", "taskstatus", "message"}) {
    codes.push_back(std::string(entity) + ":update");
    codes.push_back(std::string(entity) + ":delete");
  }
  return codes;
}

Domain::Domain()
    : tokens_(std::make_shared<const auth::Tokens>("0123456789abcdef0123456789abcdef")),
      resolver_(std::make_shared<Resolver>(temp_.store(), tokens_)) {
  // The sink captures its own share of the log, so the lines and their mutex live as long as it
  // does.
  logging::SetSink([log = log_](std::string_view line) {
    std::lock_guard lock(log->mu);
    log->lines.emplace_back(line);
  });
}

Domain::~Domain() { logging::SetSink({}); }

std::string Domain::TokenFor(const models::User& user) const {
  auto token = tokens_->GenerateToken(user);
  if (!token.ok()) throw std::runtime_error(token.error().message);
  return *token;
}

platform::Context Domain::As(const models::User& user, std::vector<std::string> codes) {
  return auth::WithUser(platform::Context(), auth::UserContext{user.id, user.email, {}, std::move(codes)});
}

std::vector<std::string> Domain::TakeLog() {
  std::lock_guard lock(log_->mu);
  // Taking and emptying happen under one lock, so no line is lost between them.
  return std::exchange(log_->lines, {});
}

}  // namespace graph::testing
