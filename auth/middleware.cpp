#include "auth/middleware.hpp"

#include "platform/core/ascii.hpp"

namespace auth {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool IsBearer(std::string_view scheme) { return platform::EqualFoldAscii(scheme, "bearer"); }

}  // namespace

std::optional<UserContext> CallerFromToken(std::string_view token, const Tokens& tokens,
                                           const UserExists& user_exists) {
  auto claims = tokens.ValidateToken(token);
  if (!claims) return std::nullopt;
  // A deleted user's token would otherwise act for that user until it expires, years later.
  if (!user_exists(claims->user_id)) return std::nullopt;
  return UserFromClaims(std::move(*claims));
}

std::optional<UserContext> CallerFromAuthorization(std::string_view header_value, const Tokens& tokens,
                                                   const UserExists& user_exists) {
  const std::string_view value = TrimBlanks(header_value);
  const auto blank = value.find(' ');
  if (blank == std::string_view::npos || !IsBearer(value.substr(0, blank))) return std::nullopt;
  // Everything after the first blank, untrimmed: a second blank makes the token fail.
  return CallerFromToken(value.substr(blank + 1), tokens, user_exists);
}

}  // namespace auth
