/*
 * Tests the hash against known digests, then ApplyPersistedQuery in two ways: a table of single
 * calls, each with its own cache, and one exchange whose three calls share a cache. Both check the
 * query text after the call as well as the result, since the function rewrites it in place.
 */
#include "platform/graphql/transport/persisted_query.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql {
namespace {

using ::testing::ElementsAre;

TEST(PersistedQuery, HashIsLowerCaseHexSha256) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Parses a JSON object text into the form in which a request carries its extensions.
ValueObject Extensions(const std::string& json) {
  auto value = ReadJson(json);
  EXPECT_TRUE(value.ok()) << json;
  return value->object();
}

TEST(PersistedQuery, ExtensionCases) {
  const std::string stored = "{ hello }";
  const std::string hash = Sha256Hex(stored);
  const std::string other = "{ fail }";
  std::string upper = Sha256Hex(other);
  // std::toupper is undefined for negative values, hence the cast to unsigned char first. Digits
  // pass through unchanged, so only the letters a to f differ from the real hash.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    std::string extensions;
    std::string query;
    std::optional<PersistedQueryFailure> failure;
    // What query must hold after the call: the stored text on a hit, otherwise the same as before.
    std::string query_after;
  };
  // Only the text "{ hello }" is in the cache, so the hash of "{ fail }" is well formed but
  // unknown. The case without a version fails on the version although its hash is cached, which
  // shows that the version is checked before the lookup.
  const Case cases[] = {
      {R"({})", other, std::nullopt, other},
      {R"({"persistedQuery":{"version":1,"sha256Hash":")" + hash + R"("}})", "", std::nullopt, stored},
      {R"({"persistedQuery":{"version":1,"sha256Hash":")" + Sha256Hex(other) + R"("}})", "",
       PersistedQueryFailure{"PersistedQueryNotFound", "PERSISTED_QUERY_NOT_FOUND"}, ""},
      {R"({"persistedQuery":{"version":1,"sha256Hash":")" + hash + R"("}})", other,
       PersistedQueryFailure{"provided APQ hash does not match query", ""}, other},
      // The hash is lower-case hexadecimal; another spelling does not match.
      {R"({"persistedQuery":{"version":1,"sha256Hash":")" + upper + R"("}})", other,
       PersistedQueryFailure{"provided APQ hash does not match query", ""}, other},
      {R"({"persistedQuery":{"version":2,"sha256Hash":")" + hash + R"("}})", "",
       PersistedQueryFailure{"unsupported APQ version", ""}, ""},
      {R"({"persistedQuery":{"sha256Hash":")" + hash + R"("}})", "",
       PersistedQueryFailure{"unsupported APQ version", ""}, ""},
      {R"({"persistedQuery":"abc"})", "", PersistedQueryFailure{"invalid APQ extension data", ""}, ""},
      {R"({"persistedQuery":{"version":"1","sha256Hash":"x"}})", "",
       PersistedQueryFailure{"invalid APQ extension data", ""}, ""},
      {R"({"persistedQuery":{"version":1,"sha256Hash":7}})", "",
       PersistedQueryFailure{"invalid APQ extension data", ""}, ""},
  };
  for (const Case& c : cases) {
    // A new cache for each case keeps the outcome independent of the table's order.
    PersistedQueryCache cache(100);
    cache.Add(hash, stored);
    std::string query = c.query;
    EXPECT_EQ(ApplyPersistedQuery(cache, Extensions(c.extensions), query), c.failure) << c.extensions;
    EXPECT_EQ(query, c.query_after) << c.extensions;
  }
}

TEST(PersistedQuery, SentTextIsStoredUnderItsHashThenFoundByIt) {
  PersistedQueryCache cache(2);
  const std::string text = "query Q { hello }";
  const ValueObject extensions =
      Extensions(R"({"persistedQuery":{"version":1,"sha256Hash":")" + Sha256Hex(text) + R"("}})");
  std::string query;
  // First call: only the hash is sent and nothing is stored yet, so the client learns that it must
  // send the text.
  EXPECT_EQ(ApplyPersistedQuery(cache, extensions, query)->message, "PersistedQueryNotFound");
  query = text;
  EXPECT_EQ(ApplyPersistedQuery(cache, extensions, query), std::nullopt);
  // The second call added exactly one entry, keyed by the hash and not by the text.
  EXPECT_THAT(cache.Keys(), ElementsAre(Sha256Hex(text)));
  // Third call: the hash alone is now enough, and the text comes back through query.
  query.clear();
  EXPECT_EQ(ApplyPersistedQuery(cache, extensions, query), std::nullopt);
  EXPECT_EQ(query, text);
}

}  // namespace
}  // namespace platform::graphql
