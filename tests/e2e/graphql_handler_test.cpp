/*
 * Sends a fixed table of raw HTTP requests to the GraphQL endpoint of one seeded server and
 * compares status and body of each answer. The rows share the server's state: the persisted-query
 * rows build on one another, so their order is part of the test. No row carries a token.
 */
#include <gtest/gtest.h>

#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

// The hash of "{__typename}".
constexpr const char* kHash = "ecf4edb46db40b5132295c0291d62fb65d6759a9eedfa4d5d612dd5ec54a6b38";

// With an empty query the "query" member is left out altogether, so the request names its text by
// hash alone; otherwise the text goes along with the hash.
std::string Persisted(const std::string& query, const std::string& hash) {
  std::string body = "{";
  if (!query.empty()) body += "\"query\":" + Quoted(query) + ",";
  return body + R"("extensions":{"persistedQuery":{"version":1,"sha256Hash":")" + hash + "\"}}}";
}

// The handler's transports in their order, persisted queries and introspection, as clients meet them; rows
// run in order on one server.
TEST(GraphqlHandler, TransportsPersistedQueriesAndIntrospection) {
  SeededServer s;
  const std::pair<std::string, std::string> json = {"Content-Type", "application/json"};
  struct Row {
    const char* name;
    HttpRequest request;
    int status;
    std::string body;  // a body ending in "..." is compared up to there
  };
  // Three rows form a sequence with the same hash: alone it is not found, together with its text
  // it runs and is remembered, and alone again it then runs. Moving the first behind the second
  // would make it fail. Persisted-query errors still answer with status 200, while requests
  // refused by the transport carry a 4xx status.
  const Row rows[] = {
      {"OPTIONS", {"OPTIONS", "/query", {}, ""}, 200, ""},
      {"HEAD", {"HEAD", "/query", {}, ""}, 405, ""},
      {"PUT", {"PUT", "/query", {}, "{}"}, 400, R"({"errors":[{"message":"transport not supported"}]})"},
      {"POST of text",
       {"POST", "/query", {{"Content-Type", "text/plain"}}, "{}"},
       400,
       R"({"errors":[{"message":"transport not supported"}]})"},
      {"GET query",
       {"GET", "/query?query=%7B__typename%7D", {}, ""},
       200,
       R"({"data":{"__typename":"Query"}})"},
      {"GET mutation",
       {"GET", "/query?query=mutation%7B__typename%7D", {}, ""},
       406,
       R"({"errors":[{"message":"GET requests only allow query operations"}]})"},
      {"GET with bad variables",
       {"GET", "/query?query=%7B__typename%7D&variables=nope", {}, ""},
       400,
       R"({"errors":[{"message":"variables could not be decoded"}]})"},
      {"POST of bad JSON",
       {"POST", "/query", {json}, "nope"},
       400,
       R"({"errors":[{"message":"json request body could not be decoded: ...)"},
      {"hash not known yet",
       {"POST", "/query", {json}, Persisted("", kHash)},
       200,
       R"({"errors":[{"message":"PersistedQueryNotFound","extensions":{"code":"PERSISTED_QUERY_NOT_FOUND"}}]})"},
      {"hash with its text",
       {"POST", "/query", {json}, Persisted("{__typename}", kHash)},
       200,
       R"({"data":{"__typename":"Query"}})"},
      {"hash alone now",
       {"POST", "/query", {json}, Persisted("", kHash)},
       200,
       R"({"data":{"__typename":"Query"}})"},
      {"hash that does not match",
       {"POST", "/query", {json}, Persisted("{__typename}", "00")},
       200,
       R"({"errors":[{"message":"provided APQ hash does not match query"}]})"},
      {"introspection on",
       {"POST",
        "/query",
        {json},
        R"({"query":"{ __schema { queryType { name } mutationType { name } subscriptionType { name } } }"})"},
       200,
       R"({"data":{"__schema":{"queryType":{"name":"Query"},"mutationType":{"name":"Mutation"},"subscriptionType":{"name":"Subscription"}}}})"},
      {"upgrade from another origin",
       {"GET",
        "/query",
        {{"Upgrade", "websocket"},
         {"Connection", "Upgrade"},
         {"Sec-WebSocket-Version", "13"},
         {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
         {"Origin", "http://elsewhere.example"}},
        ""},
       403,
       "..."},
  };
  for (const Row& row : rows) {
    HttpResponse res = s.server().Send(row.request);
    EXPECT_EQ(res.status, row.status) << row.name;
    // Only the part before the dots is compared, which leaves the JSON parser's own wording open.
    // For "..." alone that part is empty, so the refused upgrade is checked by its status only. A
    // shorter answer does not throw in substr; it just compares unequal.
    if (row.body.ends_with("...")) {
      EXPECT_EQ(res.body.substr(0, row.body.size() - 3), row.body.substr(0, row.body.size() - 3)) << row.name;
    } else {
      EXPECT_EQ(res.body, row.body) << row.name;
    }
    // The header is looked up by its lower-case name.
    if (row.request.method == "OPTIONS") {
      EXPECT_EQ(res.headers["allow"], "OPTIONS, GET, POST");
    }
  }
}

}  // namespace
}  // namespace e2e
