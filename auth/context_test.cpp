/*
 * Pins the rules for keeping a caller in a context. WithUser puts one in, and CurrentUser and
 * HasPermission read it back, with a fixed error or a plain false when there is none. The claims
 * test covers the step before that, where verified claims become the caller.
 */
#include "auth/context.hpp"

#include <gtest/gtest.h>

namespace auth {
namespace {

// Gives every caller the same email and role, so a test states only the id and permissions it
// depends on.
UserContext Caller(std::uint64_t id, std::vector<std::string> permissions) {
  return UserContext{id, "u@x", {{1, "r"}}, std::move(permissions)};
}

TEST(UserContext, NoCaller) {
  const platform::Context ctx;
  const auto user = CurrentUser(ctx);
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error().message, "no user in context");
  EXPECT_FALSE(HasPermission(ctx, "task:update"));

  // Another component's value named "user" is not a caller.
  static const platform::ContextKey<std::string> other("user");
  EXPECT_FALSE(CurrentUser(ctx.WithValue(other, std::string("user"))).ok());
}

TEST(UserContext, NearestCallerWins) {
  const platform::Context root;
  const platform::Context first = WithUser(root, Caller(1, {}));
  // WithUser derives a new context and leaves its parent alone: first still yields 1 after second
  // is built on it, and root still yields nobody.
  const platform::Context second = WithUser(first, Caller(2, {}));
  EXPECT_EQ((*CurrentUser(first))->id, 1u);
  EXPECT_EQ((*CurrentUser(second))->id, 2u);
  EXPECT_FALSE(CurrentUser(root).ok());
}

TEST(UserContext, FromClaims) {
  Claims claims;
  claims.user_id = 4;
  claims.email = "c@x";
  claims.roles = {{3, "dev"}};
  claims.permissions = {"note:update"};
  claims.expires_at = 99;
  const UserContext user = UserFromClaims(claims);
  EXPECT_EQ(user.id, 4u);
  EXPECT_EQ(user.email, "c@x");
  EXPECT_EQ(user.roles, claims.roles);
  EXPECT_EQ(user.permissions, claims.permissions);
}

TEST(UserContext, PermissionIsExactCode) {
  const auto ctx = WithUser(platform::Context{}, Caller(1, {"task:update", "note:delete"}));
  struct Case {
    const char* code;
    bool held;
  };
  // The refused codes are near misses of the held "task:update", so folding case, trimming blanks,
  // matching prefixes or expanding a wildcard would each break a row.
  const Case cases[] = {
      {"task:update", true},
      {"note:delete", true},
      {"Task:update", false},
      {"task:update ", false},
      {"task:", false},
      {"task:*", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasPermission(ctx, c.code), c.held) << c.code;
}

}  // namespace
}  // namespace auth
