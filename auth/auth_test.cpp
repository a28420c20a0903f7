/*
 * Checks issued token text, validation, claim decoding, key choice and the base64url codec against
 * fixed expected values. The token tests fix the clock at kNow, so issued payloads and expiry
 * results are the same on each run. MakeToken signs through OpenSSL's one-call HMAC instead of
 * Tokens' own signing code, which lets the tables feed ValidateToken headers and payloads that
 * GenerateToken would not write. Decoded flattens the outcome into one line, so a table row can
 * state it whole.
 */
#include "auth/auth.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <set>

#include "auth/base64url.hpp"
#include "models/records.hpp"

namespace auth {
namespace {

// Adding the token lifetime of 315,360,000 seconds gives the "exp" of 2015360000 in the expected
// payloads.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::string_view kKey = "test-signing-key";

// HMAC reports how much of the buffer it filled: 32 bytes for SHA-256, 64 for SHA-512. The result
// is raw bytes that may include zeros, hence the explicit size.
std::string Hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &size);
  return std::string(reinterpret_cast<const char*>(mac), size);
}

// A token with the given header and payload JSON, signed with HMAC under md (unsigned when null).
std::string MakeToken(std::string_view header, std::string_view payload, const EVP_MD* md,
                      std::string_view key = kKey) {
  std::string token = Base64UrlEncode(header) + "." + Base64UrlEncode(payload);
  // The signature covers the encoded text with its dot, not the raw JSON. Without a digest the
  // third segment still decodes, so such a token is refused for its algorithm, not its shape.
  const std::string signature = md != nullptr ? Hmac(md, key, token) : std::string("sig");
  return token + "." + Base64UrlEncode(signature);
}

// Cuts out the text between the first two dots without checking the signature; value() throws if
// that segment is not base64url.
std::string Payload(std::string_view token) {
  const auto a = token.find('.');
  const auto b = token.find('.', a + 1);
  return Base64UrlDecode(token.substr(a + 1, b - a - 1)).value();
}

// Permission 10 sits in two roles so that issuing has a repeat to drop, and guest has none. The
// angle brackets exercise escaping, and the password is set so that the exact payload comparison
// would show it if it were written.
models::User UserWithRoles() {
  models::User u;
  u.id = 7;
  u.email = "ann<dev>@example.com";
  u.password = "$2a$10$never.in.a.token";
  u.roles = {
      {1, "admin", "", {{10, "task:update", ""}, {11, "task:delete", ""}}},
      {2, "dev", "", {{10, "task:update", ""}, {12, "note:update", ""}}},
      {3, "guest", "", {}},
  };
  return u;
}

TEST(Tokens, IssuedTokenLayout) {
  Tokens tokens{std::string(kKey), [] { return kNow; }};
  const auto token = tokens.GenerateToken(UserWithRoles());
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(Base64UrlDecode(token->substr(0, token->find('.'))), R"({"alg":"HS256","typ":"JWT"})");
  // Comparing the whole text pins member order and escaping too. Permissions come in order of
  // first sight: admin gives 10 and 11, dev's 10 is skipped as seen, then 12 follows.
  EXPECT_EQ(
      Payload(*token),
      R"({"user_id":7,"email":"ann\u003cdev\u003e@example.com",)"
      R"("roles":[{"id":1,"name":"admin"},{"id":2,"name":"dev"},{"id":3,"name":"guest"}],)"
      R"("permissions":["task:update","task:delete","note:update"],"exp":2015360000,"iat":1700000000})");

  const auto claims = tokens.ValidateToken(*token);
  ASSERT_TRUE(claims.ok()) << claims.error().message;
  EXPECT_EQ(claims->user_id, 7u);
  EXPECT_EQ(claims->email, "ann<dev>@example.com");
  EXPECT_EQ(claims->roles, (std::vector<RoleClaim>{{1, "admin"}, {2, "dev"}, {3, "guest"}}));
  EXPECT_EQ(std::set<std::string>(claims->permissions.begin(), claims->permissions.end()),
            (std::set<std::string>{"task:update", "task:delete", "note:update"}));
  EXPECT_EQ(*claims->expires_at - *claims->issued_at, kTokenLifetimeSeconds);
  EXPECT_FALSE(claims->not_before.has_value());
}

TEST(Tokens, UserWithoutRolesHasEmptyLists) {
  Tokens tokens{std::string(kKey), [] { return kNow; }};
  models::User u;
  u.id = 1;
  u.email = "a@b";
  const auto token = tokens.GenerateToken(u);
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(Payload(*token),
            R"({"user_id":1,"email":"a@b","roles":[],"permissions":[],"exp":2015360000,"iat":1700000000})");
}

TEST(Tokens, Verification) {
  const std::string hs256 = R"({"alg":"HS256","typ":"JWT"})";
  const std::string claims =
      R"({"user_id":5,"email":"e@x","roles":[],"permissions":["a:b"],"exp":1700000100})";
  const std::string valid = MakeToken(hs256, claims, EVP_sha256());
  std::string tampered = valid;
  // Flips the lowest bit of the payload segment's third character, turning "J" into "K". Both are
  // in the alphabet, so the segment still decodes and only the signature can give the change away.
  tampered[tampered.find('.') + 3] ^= 1;
  struct Case {
    const char* name;
    std::string token;
    const char* error;  // nullptr: accepted
  };
  // Each error is a fragment that the message must contain, which shows the step that refused the
  // token. Unsupported algorithms fail at the context lookup, before the signature is looked at.
  // The padded token fails on the "=" itself, since 43 signature characters plus one is an
  // acceptable length. At the time limits, "exp" equal to now is already expired, while "nbf"
  // equal to now is in force.
  const Case cases[] = {
      {"HS256", valid, nullptr},
      {"HS384", MakeToken(R"({"alg":"HS384","typ":"JWT"})", claims, EVP_sha384()), nullptr},
      {"HS512", MakeToken(R"({"alg":"HS512"})", claims, EVP_sha512()), nullptr},
      {"none", MakeToken(R"({"alg":"none","typ":"JWT"})", claims, nullptr), "unexpected signing method"},
      {"none unsigned", Base64UrlEncode(R"({"alg":"none"})") + "." + Base64UrlEncode(claims) + ".",
       "unexpected signing method"},
      {"RS256", MakeToken(R"({"alg":"RS256"})", claims, EVP_sha256()), "unexpected signing method"},
      {"ES256", MakeToken(R"({"alg":"ES256"})", claims, EVP_sha256()), "unexpected signing method"},
      {"EdDSA", MakeToken(R"({"alg":"EdDSA"})", claims, EVP_sha256()), "unexpected signing method"},
      {"lower-case hs256", MakeToken(R"({"alg":"hs256"})", claims, EVP_sha256()),
       "unexpected signing method"},
      {"no alg", MakeToken(R"({"typ":"JWT"})", claims, EVP_sha256()), "signing method"},
      {"other key", MakeToken(hs256, claims, EVP_sha256(), "other-key"), "signature is invalid"},
      {"tampered payload", tampered, "signature"},
      {"signature of other algorithm", MakeToken(hs256, claims, EVP_sha512()), "signature is invalid"},
      {"two segments", valid.substr(0, valid.rfind('.')), "segments"},
      {"four segments", valid + ".x", "segments"},
      {"padded segment", valid + "=", "base64"},
      {"empty", "", "segments"},
      {"header not JSON", MakeToken("{alg", claims, EVP_sha256()), "header"},
      {"payload not an object", MakeToken(hs256, "[1]", EVP_sha256()), "claims"},
      {"user_id of wrong type", MakeToken(hs256, R"({"user_id":"5"})", EVP_sha256()), "claims"},
      {"negative user_id", MakeToken(hs256, R"({"user_id":-5})", EVP_sha256()), "claims"},
      {"exp as text", MakeToken(hs256, R"({"exp":"1700000100"})", EVP_sha256()), "claims"},
      {"without exp", MakeToken(hs256, R"({"user_id":5})", EVP_sha256()), nullptr},
      {"exp one second ahead", MakeToken(hs256, R"({"exp":1700000001})", EVP_sha256()), nullptr},
      {"exp now", MakeToken(hs256, R"({"exp":1700000000})", EVP_sha256()), "expired"},
      {"exp one second past", MakeToken(hs256, R"({"exp":1699999999})", EVP_sha256()), "expired"},
      {"nbf now", MakeToken(hs256, R"({"nbf":1700000000})", EVP_sha256()), nullptr},
      {"nbf one second ahead", MakeToken(hs256, R"({"nbf":1700000001})", EVP_sha256()), "not valid yet"},
      {"iat ahead is not tested", MakeToken(hs256, R"({"iat":1800000000})", EVP_sha256()), nullptr},
  };
  // One instance serves all rows and keeps the claims of accepted tokens by their text. The rows'
  // texts all differ, so none is answered from another's entry.
  Tokens tokens{std::string(kKey), [] { return kNow; }};
  for (const auto& c : cases) {
    const auto result = tokens.ValidateToken(c.token);
    if (c.error == nullptr) {
      // The streamed message is evaluated only when the check fails, so error() is not called on
      // an accepted token.
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_NE(result.error().message.find(c.error), std::string::npos)
          << c.name << ": " << result.error().message;
    }
  }
}

TEST(Tokens, ReadsPayloadLikeTheRestOfTheServer) {
  Tokens tokens{std::string(kKey), [] { return kNow; }};
  // Names match in any letter case, the unknown "extra" is ignored, and a null role still adds an
  // entry, with id 0 and no name. A lone "aud" string becomes a list of one, and the fractional
  // "exp" is floored to 1700000100, still 100 seconds ahead of the clock.
  const auto claims = tokens.ValidateToken(MakeToken(
      R"({"alg":"HS256"})",
      R"({"User_ID":9,"EMAIL":"x@y","roles":[{"ID":2,"Name":"r"},null],"permissions":null,"extra":{"a":[1]},)"
      R"("aud":"kuv","exp":1700000100.9})",
      EVP_sha256()));
  ASSERT_TRUE(claims.ok()) << claims.error().message;
  EXPECT_EQ(claims->user_id, 9u);
  EXPECT_EQ(claims->email, "x@y");
  EXPECT_EQ(claims->roles, (std::vector<RoleClaim>{{2, "r"}, {0, ""}}));
  EXPECT_TRUE(claims->permissions.empty());
  EXPECT_EQ(claims->audience, std::vector<std::string>{"kuv"});
  EXPECT_EQ(claims->expires_at, 1700000100);
}

// The claims a payload decodes into, in one line: "refused" when it does not decode.
std::string Decoded(std::string_view payload, std::string_view header = R"({"alg":"HS256"})") {
  Tokens tokens{std::string(kKey), [] { return kNow; }};
  const auto claims = tokens.ValidateToken(MakeToken(header, payload, EVP_sha256()));
  // Decoding failures of header, payload or signature all carry "decode" in their message; a
  // refusal for the algorithm, signature or times does not and becomes "invalid".
  if (!claims.ok()) return claims.error().message.find("decode") != std::string::npos ? "refused" : "invalid";
  // An empty email leaves two spaces before "roles", which the expected lines must repeat.
  std::string line = "user " + std::to_string(claims->user_id) + " " + claims->email + " roles";
  for (const RoleClaim& role : claims->roles) line += " " + std::to_string(role.id) + "=" + role.name;
  line += " permissions";
  for (const std::string& p : claims->permissions) line += " " + p;
  line += " aud";
  for (const std::string& a : claims->audience) line += " " + a;
  if (claims->issued_at) line += " iat " + std::to_string(*claims->issued_at);
  return line;
}

TEST(Tokens, ClaimsDecoding) {
  struct Case {
    std::string payload;
    std::string claims;
  };
  // Keys must fit 64 unsigned bits, so 18446744073709551615 passes and one more is refused; "-0"
  // fails because an unsigned parse takes no minus sign. Times are floored, not truncated: -1.5
  // gives -2. A float of 9.3e18 lies beyond the 9.2e18 bound, and 1e-400 rounds to 0. For EMAIL a,
  // email b, EMAIL c, the first member becomes c but keeps its place, then email sets b, so b
  // wins.
  const Case cases[] = {
      {R"({"user_id":18446744073709551615})", "user 18446744073709551615  roles permissions aud"},
      {R"({"user_id":18446744073709551616})", "refused"},
      {R"({"user_id":1.0})", "refused"},
      {R"({"user_id":1e2})", "refused"},
      {R"({"user_id":-0})", "refused"},
      {R"({"user_id":null,"email":null,"roles":null})", "user 0  roles permissions aud"},
      {R"({"iat":-5})", "user 0  roles permissions aud iat -5"},
      {R"({"iat":9223372036854775807})", "user 0  roles permissions aud iat 9223372036854775807"},
      {R"({"iat":9223372036854775808})", "refused"},
      {R"({"iat":-9223372036854775809})", "refused"},
      {R"({"iat":1.5})", "user 0  roles permissions aud iat 1"},
      {R"({"iat":-1.5})", "user 0  roles permissions aud iat -2"},
      {R"({"iat":2e3})", "user 0  roles permissions aud iat 2000"},
      {R"({"iat":9.3e18})", "refused"},
      {R"({"iat":1e-400})", "user 0  roles permissions aud iat 0"},
      {R"({"iat":true})", "refused"},
      {R"({"roles":{}})", "refused"},
      {R"({"roles":[1]})", "refused"},
      {R"({"roles":[{"id":"1"}]})", "refused"},
      {R"({"roles":[{"NAME":"a","name":"b","id":3},{}]})", "user 0  roles 3=b 0= permissions aud"},
      {R"({"roles":[{"id":1}],"Roles":[{"id":2}]})", "user 0  roles 2= permissions aud"},
      {R"({"permissions":["a",1]})", "refused"},
      {R"({"permissions":["a",null]})", "user 0  roles permissions a  aud"},
      {R"({"permissions":["a"],"PERMISSIONS":null})", "user 0  roles permissions aud"},
      {R"({"aud":"x"})", "user 0  roles permissions aud x"},
      {R"({"aud":["a","b"]})", "user 0  roles permissions aud a b"},
      {R"({"aud":["a"],"aud":null})", "user 0  roles permissions aud"},
      {R"({"aud":5})", "refused"},
      // A repeated member keeps its first place and its last value; then the members apply in order.
      {R"({"email":"a","email":"b"})", "user 0 b roles permissions aud"},
      {R"({"EMAIL":"a","email":"b","EMAIL":"c"})", "user 0 b roles permissions aud"},
      {R"({"email":"a","EMAIL":"b","email":"c"})", "user 0 b roles permissions aud"},
      {R"({"email":"caf\u00e9"} )", "user 0 caf\xC3\xA9 roles permissions aud"},
      {"\xEF\xBB\xBF{\"email\":\"x\"}", "user 0 x roles permissions aud"},
      {R"({"email":"x"} x)", "refused"},
      {"{\"email\":\"\xFF\"}", "refused"},
      {R"({"email":"x")", "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.payload), c.claims) << c.payload;

  // The header's "alg" is read by its exact name, and of repeats the last counts.
  const std::pair<std::string_view, std::string_view> headers[] = {
      {R"({"alg":"none","alg":"HS256"})", "user 0  roles permissions aud"},
      {R"({"alg":"HS256","alg":"none"})", "invalid"},
      {R"({"ALG":"HS256"})", "invalid"},
      {R"({"alg":"HS256"} x)", "refused"},
  };
  // An empty payload object decodes to default claims, so the outcome depends on the header alone.
  for (const auto& [header, claims] : headers) EXPECT_EQ(Decoded("{}", header), claims) << header;
}

TEST(SigningKey, ConfiguredOrGenerated) {
  const SigningKey configured = KeyFromSetting("s3cret");
  EXPECT_EQ(configured.bytes, "s3cret");
  EXPECT_FALSE(configured.generated);
  const SigningKey a = KeyFromSetting(nullptr);
  const SigningKey b = KeyFromSetting("");
  EXPECT_TRUE(a.generated);
  EXPECT_TRUE(b.generated);
  EXPECT_EQ(a.bytes.size(), 32u);
  EXPECT_EQ(b.bytes.size(), 32u);
  // Each call draws its own 32 random bytes, so a chance match is negligible.
  EXPECT_NE(a.bytes, b.bytes);
  EXPECT_THROW(Tokens(""), std::invalid_argument);
}

TEST(Base64Url, RoundTripAndRefusals) {
  // The lengths cover a full group of three and both partial groups; the last sample has high bits
  // set, which would expose sign extension of char.
  for (std::string_view s : {"", "f", "fo", "foo", "foob", "\xff\xfe\xfd"}) {
    EXPECT_EQ(Base64UrlDecode(Base64UrlEncode(s)), std::string(s));
  }
  // The bits 111110 111111 1111, padded with 00, give the values 62, 63 and 60, so both characters
  // that differ from plain base64 appear.
  EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
  // "a" and "ab cd" fail on length alone, 1 and 5 being one over a multiple of four; the other two
  // fail on a character.
  for (std::string_view bad : {"a", "ab=", "a+b/", "ab cd"})
    EXPECT_FALSE(Base64UrlDecode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace auth
