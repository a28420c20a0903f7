#pragma once
// For the tests and benchmarks of the domain and of the endpoints over it: a resolver over a temporary
// store, tokens under a fixed key, callers with chosen permission codes, and the operation log kept in
// memory line by line.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.hpp"
#include "auth/context.hpp"
#include "graph/resolver.hpp"
#include "models/testing/temp_store.hpp"

namespace graph::testing {

// The error text of a failed result, or nullopt when it succeeded.
template <class T>
std::optional<std::string> ErrorOf(const platform::Result<T>& result) {
  if (result.ok()) return std::nullopt;
  return result.error().message;
}

// The sixteen codes the updates and deletes ask for.
[[nodiscard]] std::vector<std::string> AllCodes();

class Domain {
 public:
  // Takes the operation log's sink for as long as it lives.
  Domain();
  ~Domain();
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;

  [[nodiscard]] Resolver& resolver() { return *resolver_; }
  [[nodiscard]] const std::shared_ptr<Resolver>& shared_resolver() const { return resolver_; }
  [[nodiscard]] models::testing::TempStore& store() { return temp_; }
  [[nodiscard]] const std::shared_ptr<const auth::Tokens>& tokens() const { return tokens_; }

  [[nodiscard]] models::User AddUser(std::string email) { return temp_.AddUser(std::move(email)); }
  // A signed token for user; a failure throws.
  [[nodiscard]] std::string TokenFor(const models::User& user) const;

  [[nodiscard]] static platform::Context Anonymous() { return platform::Context(); }
  // A context whose caller is user, holding the given permission codes.
  [[nodiscard]] static platform::Context As(const models::User& user, std::vector<std::string> codes = {});
  [[nodiscard]] static platform::Context AsAdmin(const models::User& user) { return As(user, AllCodes()); }

  // The operation log lines written since the last call.
  [[nodiscard]] std::vector<std::string> TakeLog();

 private:
  struct Log {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  models::testing::TempStore temp_;
  std::shared_ptr<const auth::Tokens> tokens_;
  std::shared_ptr<Resolver> resolver_;
};

}  // namespace graph::testing
