/*
 * Checks which "Authorization" values yield a caller, using tokens that the test signs itself. One
 * table varies the header text, the clock and the key while every user exists. The second test
 * keeps the token valid and varies only whether its user exists.
 */
#include "auth/middleware.hpp"

#include <gtest/gtest.h>

#include "models/records.hpp"

namespace auth {
namespace {

// A fixed clock reading, so that the table's results do not depend on when the test runs.
constexpr std::int64_t kNow = 1'700'000'000;

TEST(Authorization, HeaderRules) {
  Tokens tokens{"key", [] { return kNow; }};
  models::User u;
  u.id = 3;
  u.email = "c@x";
  u.roles = {{1, "dev", "", {{1, "task:update", ""}}}};
  const std::string token = tokens.GenerateToken(u).value();
  // Shares the signing key but reads one second past the lifetime, so expiry alone can refuse the
  // token.
  Tokens expired_clock{"key", [] { return kNow + kTokenLifetimeSeconds + 1; }};
  Tokens other_key{"other", [] { return kNow; }};

  struct Case {
    std::string header;
    const Tokens* verifier;
    bool caller;
  };
  // Outer blanks are trimmed before the split at the first blank. "Bearer " therefore shrinks to
  // "Bearer" and has no blank left, while two inner blanks leave a token that starts with a blank
  // and fails.
  const Case cases[] = {
      {"Bearer " + token, &tokens, true},
      {"BEARER " + token, &tokens, true},
      {"bearer " + token, &tokens, true},
      {"  Bearer " + token + " \t", &tokens, true},
      {"Basic " + token, &tokens, false},
      {"Bearer", &tokens, false},
      {"Bearer ", &tokens, false},
      {token, &tokens, false},
      {"Bearer  " + token, &tokens, false},
      {"Bearer\t" + token, &tokens, false},
      {"Bearer " + token + " x", &tokens, false},
      {"", &tokens, false},
      {"Bearer " + token, &expired_clock, false},
      {"Bearer " + token, &other_key, false},
  };
  const UserExists everyone = [](std::uint64_t) { return true; };
  for (const auto& c : cases) {
    const auto caller = CallerFromAuthorization(c.header, *c.verifier, everyone);
    ASSERT_EQ(caller.has_value(), c.caller) << c.header;
    if (caller) {
      EXPECT_EQ(caller->id, 3u);
      EXPECT_EQ(caller->email, "c@x");
      // The permission was stored inside a role; the caller holds its bare code.
      EXPECT_EQ(caller->permissions, std::vector<std::string>{"task:update"});
    }
  }
}

TEST(Authorization, DeletedUserHasNoCaller) {
  Tokens tokens{"key"};
  models::User u;
  u.id = 8;
  const std::string token = tokens.GenerateToken(u).value();
  std::vector<std::uint64_t> asked;
  // Records each id it is asked for, which shows that the refusals came after a lookup.
  const UserExists gone = [&](std::uint64_t id) {
    asked.push_back(id);
    return false;
  };
  EXPECT_FALSE(CallerFromAuthorization("Bearer " + token, tokens, gone).has_value());
  EXPECT_FALSE(CallerFromToken(token, tokens, gone).has_value());
  // One lookup per call, both for the token's own user id.
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{8, 8}));
  // The same token passes once its user exists, so nothing else about it caused the refusals.
  EXPECT_TRUE(CallerFromToken(token, tokens, [](std::uint64_t) { return true; }).has_value());
}

}  // namespace
}  // namespace auth
