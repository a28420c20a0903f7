#pragma once
// The rules of the "Authorization" header, apart from any HTTP server.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "auth/auth.hpp"
#include "auth/context.hpp"

namespace auth {

// Whether a user with this key is still stored; the server answers it with one primary-key lookup.
using UserExists = std::function<bool(std::uint64_t user_id)>;

// The caller of a bare token: it verifies and its user still exists.
[[nodiscard]] std::optional<UserContext> CallerFromToken(std::string_view token, const Tokens& tokens,
                                                         const UserExists& user_exists);

// The caller of a request from the first value of its "Authorization" header: "Bearer" in any
// letter case, one blank, and a token that CallerFromToken accepts. Anything else gives none, and
// the request goes on without a caller.
[[nodiscard]] std::optional<UserContext> CallerFromAuthorization(std::string_view header_value,
                                                                 const Tokens& tokens,
                                                                 const UserExists& user_exists);

}  // namespace auth
