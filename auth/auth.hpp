#pragma once
// Bearer tokens: compact JSON Web Tokens signed with HMAC under the server's signing key.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"

namespace models {
struct User;
}

namespace auth {

struct RoleClaim {
  std::uint64_t id = 0;
  std::string name;
  friend bool operator==(const RoleClaim&, const RoleClaim&) = default;
};

// A token's payload. Members the payload lacks stay empty.
struct Claims {
  std::uint64_t user_id = 0;
  std::string email;
  std::vector<RoleClaim> roles;
  std::vector<std::string> permissions;  // a set: each code once, order not meaningful

  // Registered claims; issued tokens carry only expires_at and issued_at.
  std::string issuer;
  std::string subject;
  std::vector<std::string> audience;
  std::optional<std::int64_t> expires_at;  // Unix seconds
  std::optional<std::int64_t> not_before;
  std::optional<std::int64_t> issued_at;
  std::string id;
};

// 3650 days.
inline constexpr std::int64_t kTokenLifetimeSeconds = 315'360'000;

// The signing key and whether it was made up at start because none was configured.
struct SigningKey {
  std::string bytes;
  bool generated = false;
};

// The configured key, or 32 random bytes when value is null or empty.
[[nodiscard]] SigningKey KeyFromSetting(const char* value);
// KeyFromSetting of the environment variable KUV_TOKEN_SECRET.
[[nodiscard]] SigningKey KeyFromEnvironment();
// What the server logs once when KeyFromEnvironment generated the key.
inline constexpr std::string_view kGeneratedKeyWarning =
    "warning: KUV_TOKEN_SECRET is not set; tokens are signed with a random key and stop verifying when "
    "the server restarts";

// Issues and verifies tokens under one key, and keeps the claims of tokens that verified lately (see
// ValidateToken). Safe to share between threads.
class Tokens {
 public:
  // Unix seconds now; the system clock when empty.
  using Clock = std::function<std::int64_t()>;

  // key must not be empty: there is no built-in key.
  explicit Tokens(std::string key, Clock clock = {});
  ~Tokens();
  Tokens(const Tokens&) = delete;
  Tokens& operator=(const Tokens&) = delete;

  // user: its roles and each role's permissions loaded. Signs with HS256; valid for 3650 days.
  [[nodiscard]] platform::Result<std::string> GenerateToken(const models::User& user) const;

  // Accepts HS256, HS384 and HS512 under this key; "exp" must lie ahead, "nbf" must have been
  // reached. The error texts are for diagnosis, never for clients. A client sends its token with every
  // request, so the claims of a token that verified are kept by its text, a bounded number of them: the
  // next time only its times are tested again.
  [[nodiscard]] platform::Result<Claims> ValidateToken(std::string_view token) const;

 private:
  [[nodiscard]] std::int64_t Now() const;

  // HMAC contexts keyed once per digest: fetching the algorithm for every token is slow and contended.
  struct Macs;
  class Verified;

  Clock clock_;
  std::unique_ptr<const Macs> macs_;
  std::unique_ptr<Verified> verified_;
};

}  // namespace auth
