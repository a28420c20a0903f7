#include "auth/auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "auth/base64url.hpp"
#include "models/records.hpp"
#include "platform/core/json_writer.hpp"
#include "platform/core/random.hpp"

namespace auth {
namespace {

using Json = nlohmann::ordered_json;
using platform::Error;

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

// Payload member names are matched without regard to ASCII letter case, as the rest of the
// server reads JSON; a repeated member overwrites the earlier one.
bool KeyIs(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

bool ReadText(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool ReadKey(const Json& v, std::uint64_t& out) {
  if (v.is_null()) return true;
  if (!v.is_number_unsigned()) return false;
  out = v.get<std::uint64_t>();
  return true;
}

bool ReadTexts(const Json& v, std::vector<std::string>& out) {
  out.clear();
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (const Json& e : v) {
    out.emplace_back();
    if (!ReadText(e, out.back())) return false;
  }
  return true;
}

// A NumericDate: any JSON number, cut down to whole seconds.
bool ReadSeconds(const Json& v, std::optional<std::int64_t>& out) {
  if (v.is_null()) return true;
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return false;
    out = v.get<std::int64_t>();
    return true;
  }
  if (!v.is_number_float()) return false;
  const double s = std::floor(v.get<double>());
  if (!(s >= -9.2e18 && s <= 9.2e18)) return false;
  out = static_cast<std::int64_t>(s);
  return true;
}

bool ReadRoles(const Json& v, std::vector<RoleClaim>& out) {
  out.clear();
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (const Json& e : v) {
    RoleClaim& role = out.emplace_back();
    if (e.is_null()) continue;
    if (!e.is_object()) return false;
    for (const auto& [key, value] : e.items()) {
      if (KeyIs(key, "id") && !ReadKey(value, role.id)) return false;
      if (KeyIs(key, "name") && !ReadText(value, role.name)) return false;
    }
  }
  return true;
}

bool ReadAudience(const Json& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    out = {v.get<std::string>()};
    return true;
  }
  return ReadTexts(v, out);
}

std::optional<Claims> DecodeClaims(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  Claims c;
  for (const auto& [key, v] : payload.items()) {
    bool ok = true;
    if (KeyIs(key, "user_id")) {
      ok = ReadKey(v, c.user_id);
    } else if (KeyIs(key, "email")) {
      ok = ReadText(v, c.email);
    } else if (KeyIs(key, "roles")) {
      ok = ReadRoles(v, c.roles);
    } else if (KeyIs(key, "permissions")) {
      ok = ReadTexts(v, c.permissions);
    } else if (KeyIs(key, "iss")) {
      ok = ReadText(v, c.issuer);
    } else if (KeyIs(key, "sub")) {
      ok = ReadText(v, c.subject);
    } else if (KeyIs(key, "aud")) {
      ok = ReadAudience(v, c.audience);
    } else if (KeyIs(key, "exp")) {
      ok = ReadSeconds(v, c.expires_at);
    } else if (KeyIs(key, "nbf")) {
      ok = ReadSeconds(v, c.not_before);
    } else if (KeyIs(key, "iat")) {
      ok = ReadSeconds(v, c.issued_at);
    } else if (KeyIs(key, "jti")) {
      ok = ReadText(v, c.id);
    }
    if (!ok) return std::nullopt;
  }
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
    const Json header = Json::parse(*header_text, nullptr, false);
    if (!header.is_object()) return Error("token is malformed: could not JSON decode header");
    const auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string())
      return Error("token is unverifiable: signing method is unavailable");
    keyed = macs_->For(alg->get_ref<const std::string&>());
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
  const Json payload = Json::parse(*payload_text, nullptr, false);
  auto claims = DecodeClaims(payload);
  if (!claims) return Error("token is malformed: could not JSON decode claims");

  if (auto failure = TimeFailure(*claims, Now())) return Error(std::string(*failure));
  verified_->Keep(token, *claims);
  return std::move(*claims);
}

}  // namespace auth
