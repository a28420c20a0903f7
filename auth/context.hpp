#pragma once
// The caller of a request, carried in its context.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth.hpp"
#include "platform/core/context.hpp"
#include "platform/core/result.hpp"

namespace auth {

// Made from verified claims; never changed afterwards, read by every task serving the request.
struct UserContext {
  std::uint64_t id = 0;
  std::string email;
  std::vector<RoleClaim> roles;
  std::vector<std::string> permissions;
};

[[nodiscard]] UserContext UserFromClaims(Claims claims);

// A child of ctx carrying the caller; a later WithUser hides an earlier one.
[[nodiscard]] platform::Context WithUser(const platform::Context& ctx, UserContext user);
[[nodiscard]] platform::Context WithUser(const platform::Context& ctx,
                                         std::shared_ptr<const UserContext> user);

// The caller, or the error "no user in context".
[[nodiscard]] platform::Result<std::shared_ptr<const UserContext>> CurrentUser(const platform::Context& ctx);

// Whether the caller holds exactly this code (case-sensitive); false without a caller.
[[nodiscard]] bool HasPermission(const platform::Context& ctx, std::string_view code);

}  // namespace auth
