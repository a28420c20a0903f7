/*
 * Stores the caller in a request context and reads it back. Both WithUser forms end in one shared,
 * read-only object under kUserKey, and HasPermission goes through CurrentUser, so a missing caller
 * means no permission.
 */
#include "auth/context.hpp"

#include <algorithm>

namespace auth {
namespace {

// Found by the key's identity, so no value stored by another component can pose as the caller.
const platform::ContextKey<std::shared_ptr<const UserContext>> kUserKey("user");

}  // namespace

UserContext UserFromClaims(Claims claims) {
  return UserContext{claims.user_id, std::move(claims.email), std::move(claims.roles),
                     std::move(claims.permissions)};
}

platform::Context WithUser(const platform::Context& ctx, UserContext user) {
  return WithUser(ctx, std::make_shared<const UserContext>(std::move(user)));
}

platform::Context WithUser(const platform::Context& ctx, std::shared_ptr<const UserContext> user) {
  return ctx.WithValue(kUserKey, std::move(user));
}

platform::Result<std::shared_ptr<const UserContext>> CurrentUser(const platform::Context& ctx) {
  const auto* user = ctx.Value(kUserKey);
  // A null pointer stored under the key counts as no caller, so a successful result can be
  // dereferenced without a check, as HasPermission does.
  if (user == nullptr || *user == nullptr) return platform::Error("no user in context");
  return *user;
}

bool HasPermission(const platform::Context& ctx, std::string_view code) {
  const auto user = CurrentUser(ctx);
  if (!user) return false;
  const auto& codes = (*user)->permissions;
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace auth
