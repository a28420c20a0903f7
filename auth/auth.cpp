#include "auth/auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "auth/base64url.hpp"
#include "models/records.hpp"
#include "platform/core/json_writer.hpp"
#include "platform/core/random.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/input_value/members.hpp"

namespace auth {
namespace {

using platform::Error;
using platform::graphql::Member;
using platform::graphql::ReadRecord;
using platform::graphql::ReadText;
using platform::graphql::Value;

constexpr std::size_t kGeneratedKeySize = 32;

// {"alg":"HS256","typ":"JWT"}
constexpr std::string_view kHs256Header = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";

struct MacCtxFree {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;
struct MacFree {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};

// Wipes a key when it goes, however the code that used it ends.
struct KeyWipe {
  std::string& key;
  ~KeyWipe() { OPENSSL_cleanse(key.data(), key.size()); }
};

// A context holding the key under the digest, from which each signature starts.
MacCtx KeyedMac(EVP_MAC* mac, const char* digest, const std::string& key) {
  MacCtx ctx(EVP_MAC_CTX_new(mac));
  if (!ctx) throw std::runtime_error("cannot make an HMAC context");
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>(digest), 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1) {
    throw std::runtime_error("cannot key an HMAC context");
  }
  return ctx;
}

std::optional<std::string> Sign(const EVP_MAC_CTX* keyed, std::string_view data) {
  MacCtx ctx(EVP_MAC_CTX_dup(keyed));
  unsigned char mac[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  if (!ctx ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      EVP_MAC_final(ctx.get(), mac, &size, sizeof(mac)) != 1) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(mac), size);
}

// Payloads are read by the server's member rule: names match without regard to ASCII letter case, a
// null member leaves its claim as it is, and a member of the wrong type fails the whole payload. A
// repeated member keeps its first place and its last value. Lists start empty again at each member,
// so a null one empties them.

// A stored key: an integer without sign, fraction or exponent.
bool ReadKey(const Value& v, std::uint64_t& out) {
  if (v.is_null()) return true;
  if (v.kind() != Value::Kind::kInt) return false;
  const std::string& text = v.text();
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = n;
  return true;
}

bool ReadTexts(const Value& v, std::vector<std::string>& out) {
  out.clear();
  if (v.is_null()) return true;
  if (v.kind() != Value::Kind::kList) return false;
  for (const Value& e : v.list()) {
    if (!ReadText(e, out.emplace_back())) return false;
  }
  return true;
}

// A NumericDate: any JSON number, cut down to whole seconds.
bool ReadSeconds(const Value& v, std::optional<std::int64_t>& out) {
  if (v.is_null()) return true;
  if (v.kind() == Value::Kind::kInt) {
    const auto seconds = v.ToInt64();
    if (!seconds) return false;
    out = *seconds;
    return true;
  }
  if (v.kind() != Value::Kind::kFloat) return false;
  // strtod, as the parser rounds: a magnitude below the smallest double is 0, not out of range.
  const double s = std::floor(std::strtod(v.text().c_str(), nullptr));
  if (!(s >= -9.2e18 && s <= 9.2e18)) return false;
  out = static_cast<std::int64_t>(s);
  return true;
}

bool ReadRoles(const Value& v, std::vector<RoleClaim>& out) {
  out.clear();
  if (v.is_null()) return true;
  if (v.kind() != Value::Kind::kList) return false;
  for (const Value& e : v.list()) {
    RoleClaim& role = out.emplace_back();
    if (!ReadRecord(e, {Member("id", role.id, ReadKey), Member("name", role.name, ReadText)})) return false;
  }
  return true;
}

bool ReadAudience(const Value& v, std::vector<std::string>& out) {
  if (v.kind() == Value::Kind::kString) {
    out = {v.text()};
    return true;
  }
  return ReadTexts(v, out);
}

std::optional<Claims> DecodeClaims(std::string_view text) {
  const auto payload = platform::graphql::ReadJson(text);
  if (!payload.ok() || payload->kind() != Value::Kind::kObject) return std::nullopt;
  Claims c;
  const bool ok = ReadRecord(
      *payload, {Member("user_id", c.user_id, ReadKey), Member("email", c.email, ReadText),
                 Member("roles", c.roles, ReadRoles), Member("permissions", c.permissions, ReadTexts),
                 Member("iss", c.issuer, ReadText), Member("sub", c.subject, ReadText),
                 Member("aud", c.audience, ReadAudience), Member("exp", c.expires_at, ReadSeconds),
                 Member("nbf", c.not_before, ReadSeconds), Member("iat", c.issued_at, ReadSeconds),
                 Member("jti", c.id, ReadText)});
  if (!ok) return std::nullopt;
  return c;
}

// The time tests, with no leeway; nothing when the claims are in force at now.
std::optional<std::string_view> TimeFailure(const Claims& claims, std::int64_t now) {
  if (claims.expires_at && !(now < *claims.expires_at)) return "token has invalid claims: token is expired";
  if (claims.not_before && now < *claims.not_before) {
    return "token has invalid claims: token is not valid yet";
  }
  return std::nullopt;
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// Claims by token text, in shards so that threads verifying at once rarely meet on one lock. A full shard
// drops one entry for each new one; tokens longer than any this server issues to a usual user are not
// kept.
class Tokens::Verified {
 public:
  [[nodiscard]] std::optional<Claims> Find(std::string_view token) const {
    const Shard& shard = For(token);
    std::lock_guard lock(shard.mu);
    auto it = shard.claims.find(token);
    if (it == shard.claims.end()) return std::nullopt;
    return it->second;
  }

  void Keep(std::string_view token, const Claims& claims) {
    if (token.size() > kLongest) return;
    Shard& shard = For(token);
    std::lock_guard lock(shard.mu);
    if (shard.claims.size() >= kPerShard) shard.claims.erase(shard.claims.begin());
    shard.claims.emplace(token, claims);
  }

 private:
  static constexpr std::size_t kShards = 16;
  static constexpr std::size_t kPerShard = 256;
  static constexpr std::size_t kLongest = 8 * 1024;
  struct Shard {
    mutable std::mutex mu;
    std::unordered_map<std::string, Claims, TextHash, std::equal_to<>> claims;
  };
  const Shard& For(std::string_view token) const { return shards_[TextHash{}(token) % kShards]; }
  Shard& For(std::string_view token) { return shards_[TextHash{}(token) % kShards]; }

  std::array<Shard, kShards> shards_;
};

SigningKey KeyFromSetting(const char* value) {
  if (value != nullptr && *value != '\0') return {value, false};
  return {platform::RandomBytes(kGeneratedKeySize), true};
}

SigningKey KeyFromEnvironment() { return KeyFromSetting(std::getenv("KUV_TOKEN_SECRET")); }

struct Tokens::Macs {
  MacCtx hs256, hs384, hs512;

  [[nodiscard]] const EVP_MAC_CTX* For(std::string_view alg) const {
    if (alg == "HS256") return hs256.get();
    if (alg == "HS384") return hs384.get();
    if (alg == "HS512") return hs512.get();
    return nullptr;
  }
};

// The key lives on only inside the keyed contexts.
Tokens::Tokens(std::string key, Clock clock) : clock_(std::move(clock)) {
  const KeyWipe wipe{key};
  if (key.empty()) throw std::invalid_argument("token signing key is empty");
  // The contexts hold their own reference to the algorithm.
  const std::unique_ptr<EVP_MAC, MacFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (hmac == nullptr) throw std::runtime_error("HMAC is not available");
  auto macs = std::make_unique<Macs>();
  macs->hs256 = KeyedMac(hmac.get(), "SHA256", key);
  macs->hs384 = KeyedMac(hmac.get(), "SHA384", key);
  macs->hs512 = KeyedMac(hmac.get(), "SHA512", key);
  macs_ = std::move(macs);
  verified_ = std::make_unique<Verified>();
}

Tokens::~Tokens() = default;

std::int64_t Tokens::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

platform::Result<std::string> Tokens::GenerateToken(const models::User& user) const {
  const std::int64_t now = Now();

  platform::JsonWriter w;
  w.BeginObject();
  w.Key("user_id").Uint(user.id);
  w.Key("email").String(user.email);
  w.Key("roles").BeginArray();
  for (const models::Role& role : user.roles) {
    w.BeginObject().Key("id").Uint(role.id).Key("name").String(role.name).EndObject();
  }
  w.EndArray();
  w.Key("permissions").BeginArray();
  std::unordered_set<std::string_view> seen;
  for (const models::Role& role : user.roles) {
    for (const models::Permission& p : role.permissions) {
      if (seen.insert(p.code).second) w.String(p.code);
    }
  }
  w.EndArray();
  w.Key("exp").Int(now + kTokenLifetimeSeconds);
  w.Key("iat").Int(now);
  w.EndObject();

  std::string token(kHs256Header);
  token.push_back('.');
  token.append(Base64UrlEncode(w.str()));
  const auto signature = Sign(macs_->hs256.get(), token);
  if (!signature) return Error("failed to sign token");
  token.push_back('.');
  token.append(Base64UrlEncode(*signature));
  return token;
}

platform::Result<Claims> Tokens::ValidateToken(std::string_view token) const {
  if (std::optional<Claims> kept = verified_->Find(token)) {
    if (auto failure = TimeFailure(*kept, Now())) return Error(std::string(*failure));
    return std::move(*kept);
  }
  const std::size_t dot1 = token.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return Error("token is malformed: token contains an invalid number of segments");
  }
  const std::string_view signed_part = token.substr(0, dot2);

  const EVP_MAC_CTX* keyed = nullptr;
  if (token.substr(0, dot1) == kHs256Header) {
    // The header of every token this server issues: nothing to decode.
    keyed = macs_->hs256.get();
  } else {
    const auto header_text = Base64UrlDecode(token.substr(0, dot1));
    if (!header_text) return Error("token is malformed: could not base64 decode header");
    const auto header = platform::graphql::ReadJson(*header_text);
    if (!header.ok() || header->kind() != Value::Kind::kObject) {
      return Error("token is malformed: could not JSON decode header");
    }
    const Value* alg = header->object().Find("alg");
    if (alg == nullptr || alg->kind() != Value::Kind::kString) {
      return Error("token is unverifiable: signing method is unavailable");
    }
    keyed = macs_->For(alg->text());
    if (keyed == nullptr) return Error("unexpected signing method");
  }

  // The signature is checked before the payload is decoded, so forged tokens cost no parsing.
  const auto signature = Base64UrlDecode(token.substr(dot2 + 1));
  if (!signature) return Error("token is malformed: could not base64 decode signature");
  const auto expected = Sign(keyed, signed_part);
  if (!expected) return Error("token is unverifiable: signing failed");
  if (signature->size() != expected->size() ||
      CRYPTO_memcmp(signature->data(), expected->data(), expected->size()) != 0) {
    return Error("token signature is invalid");
  }

  const auto payload_text = Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
  if (!payload_text) return Error("token is malformed: could not base64 decode claims");
  auto claims = DecodeClaims(*payload_text);
  if (!claims) return Error("token is malformed: could not JSON decode claims");

  if (auto failure = TimeFailure(*claims, Now())) return Error(std::string(*failure));
  verified_->Keep(token, *claims);
  return std::move(*claims);
}

}  // namespace auth
