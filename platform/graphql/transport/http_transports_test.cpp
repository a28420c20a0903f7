/*
 * Drives a GraphQL handler through a loopback HTTP server by sending raw request text and
 * comparing status, headers and exact bodies. The fixture builds a fresh fake schema, document
 * cache and persisted query cache for each test and wires them into the handler inside the
 * server's set-up callback. Tests then look at both ends: the reply the client read, and the
 * counters, thread ids and cache keys left behind on the server side. The subscription tests wait
 * for the schema's stream count before they publish or disconnect, since sending a request does
 * not mean its operation has started. Response type negotiation is checked directly, without a
 * server.
 */
#include "platform/graphql/transport/http_transports.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/transport/persisted_query.hpp"
#include "platform/graphql/transport/response_json.hpp"
#include "platform/graphql/transport/testing/fake_schema.hpp"
#include "platform/graphql/transport/websocket_transport.hpp"
#include "platform/http/testing/loopback.hpp"
#include "platform/testing/eventually.hpp"

namespace platform::graphql {
namespace {

using http::testing::Client;
using http::testing::Reply;
using http::testing::TestServer;
using platform::testing::Eventually;
using testing::FakeSchema;

// Percent-encodes every byte except ASCII letters, digits and the four marks that a URL may carry
// as they are, so "{ hello }" becomes "%7B%20hello%20%7D". Spaces become %20, not a plus sign.
std::string Encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a UTF-8 byte such as 0xC3 would be negative in a signed char, which
  // std::isalnum does not accept and which would index kHex below zero.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: '{' is 0x7B, so this appends '7' and the next line 'B'.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// The body the transports write for a document that does not parse.
std::string SyntaxErrorBody(std::string_view query) {
  // The expected text comes from the real parser and error writer, so the rows using it check
  // status and framing and don't pin the wording of syntax errors.
  auto parsed = Parse(Source{"GraphQL request", std::string(query)});
  EXPECT_FALSE(parsed.ok());
  std::string body = "{\"errors\":";
  AppendErrorsJson(body, parsed.errors());
  return body + "}";
}

// The handler as the server's start-up configures it.
class HttpTransports : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the schema, caches and handler all exist when
  // the callback given to server_ configures them.
  HttpTransports()
      : schema_(std::make_shared<FakeSchema>()),
        documents_(std::make_shared<DocumentCache>(1000)),
        persisted_(std::make_shared<PersistedQueryCache>(100)),
        handler_(schema_),
        server_([this](http::Server& s) {
          handler_.AddTransport(std::make_shared<OptionsTransport>());
          handler_.AddTransport(std::make_shared<GetTransport>());
          handler_.AddTransport(std::make_shared<PostTransport>());
          handler_.AddTransport(std::make_shared<WebSocketTransport>());
          handler_.SetQueryCache(documents_);
          handler_.SetIntrospection(true);
          handler_.UseAutomaticPersistedQueries(persisted_);
          // The wrapper notes which thread entered the route before passing the request on;
          // comparing that id with the schema's execution thread shows whether an operation
          // changed threads.
          s.Handle("/query", [this, graphql = handler_.AsHandler()](http::ResponseWriter w, http::Request r) {
            handler_thread_ = std::this_thread::get_id();
            graphql(std::move(w), std::move(r));
          });
        }) {}
  ~HttpTransports() override {
    // An operation may end slightly after its reply was read, hence the wait instead of a plain
    // comparison. It runs in the destructor body, while the server and schema still exist, and
    // makes a leaked operation fail whichever test caused it.
    EXPECT_TRUE(Eventually([&] { return schema_->live_operations == 0; }));
  }

  // Opens a new connection for each request and blocks until the reply is read. Each header in the
  // argument must end with its own CRLF, because the blank line that closes the header block is
  // appended straight after.
  Reply Exchange(std::string_view method, std::string_view target, std::string_view headers = "",
                 std::string_view body = "") {
    Client client(server_.port());
    std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n";
    request += headers;
    // An empty POST or PUT still states a length of 0, so the server sees a complete request with
    // no body.
    if (!body.empty() || method == "POST" || method == "PUT") {
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n";
    request += body;
    client.Send(request);
    // A HEAD reply has no body whatever its headers say, so the reader must be told not to wait
    // for one.
    return client.Read(method == "HEAD");
  }

  Reply PostJson(std::string_view body, std::string_view headers = "") {
    return Exchange("POST", "/query", "Content-Type: application/json\r\n" + std::string(headers), body);
  }

  // Written on a server thread and read by the test's thread, hence atomic. The initial value is
  // the id of no running thread.
  std::atomic<std::thread::id> handler_thread_{};
  std::shared_ptr<FakeSchema> schema_;
  std::shared_ptr<DocumentCache> documents_;
  std::shared_ptr<PersistedQueryCache> persisted_;
  GraphQLHandler handler_;
  // Declared last so that it is destroyed first: its route uses handler_ and handler_thread_,
  // which must outlive it.
  TestServer server_;
};

// Spelled out apart from kJsonType and kGraphQLResponseType, so a changed constant in the header
// makes the table fail.
constexpr const char* kJson = "application/json";
constexpr const char* kGraphQLResponse = "application/graphql-response+json";

// The response type also decides the status of a document that fails parsing or validation: 422 as
// application/json, 400 as application/graphql-response+json. Errors found once the document is
// valid, such as an unknown operation name, a missing variable or a failing field, stay at 200.
TEST_F(HttpTransports, Table) {
  const std::string hello = R"({"data":{"hello":"Hello, world!"}})";
  // The POST row writes this same text inline; the two must stay equal because that row's expected
  // body is computed from this constant.
  const std::string broken = "{ hello(";
  struct Case {
    std::string method;
    std::string target;
    std::string headers;
    std::string body;
    int status;
    std::string content_type;
    // Empty on a 400 row means that only the fixed start of the message is compared. On the
    // OPTIONS and HEAD rows it means an empty body.
    std::string response;
  };
  const Case cases[] = {
      {"GET", "/query?query=" + Encode("{ hello }"), "", "", 200, kJson, hello},
      {"GET",
       "/query?query=" + Encode("query Q($n: String) { hello(name: $n) }") +
           "&operationName=Q&variables=" + Encode(R"({"n":"Ann"})"),
       "", "", 200, kJson, R"({"data":{"hello":"Hello, Ann!"}})"},
      {"GET", "/query?query=" + Encode("{ hello }") + "&variables=" + Encode("[1"), "", "", 400, kJson,
       R"({"errors":[{"message":"variables could not be decoded"}]})"},
      {"GET", "/query?query=" + Encode("{ hello }") + "&variables=" + Encode("[1]"), "", "", 400, kJson,
       R"({"errors":[{"message":"variables could not be decoded"}]})"},
      {"GET", "/query?query=" + Encode("{ hello }") + "&extensions=" + Encode("{"), "", "", 400, kJson,
       R"({"errors":[{"message":"extensions could not be decoded"}]})"},
      {"GET", "/query?query=" + Encode("mutation { bump }"), "", "", 406, kJson,
       R"({"errors":[{"message":"GET requests only allow query operations"}]})"},
      {"GET", "/query?query=" + Encode("subscription { ticks }"), "", "", 406, kJson,
       R"({"errors":[{"message":"GET requests only allow query operations"}]})"},
      {"GET", "/query?query=" + Encode(broken), "", "", 422, kJson, SyntaxErrorBody(broken)},
      {"GET", "/query?query=" + Encode(broken), "Accept: application/graphql-response+json\r\n", "", 400,
       kGraphQLResponse, SyntaxErrorBody(broken)},
      {"GET", "/query?query=" + Encode("{ hello }"),
       "Accept: application/graphql-response+json, application/json;q=0.9\r\n", "", 200, kGraphQLResponse,
       hello},
      {"GET", "/query?query=" + Encode(broken),
       "Accept: application/json, application/graphql-response+json;q=0.5\r\n", "", 422, kJson,
       SyntaxErrorBody(broken)},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"{ hello }"})", 200, kJson, hello},
      {"POST", "/query", "Content-Type: Application/JSON; charset=utf-8\r\n",
       R"({"query":"{ hello }","operationName":null,"variables":null,"extensions":null})", 200, kJson, hello},
      {"GET", "/query?query=" + Encode(R"({ hello(name: "a\"b\\c\nd\u0001\u00e9/\t\u001f") })"), "", "", 200,
       kJson,
       R"({"data":{"hello":"Hello, a\"b\\c\nd\u0001)"
       "\xC3\xA9"
       R"(/\t\u001F!"}})"},
      {"POST", "/query", "Content-Type: application/json\r\n",
       R"({"query":"query($n: String) { hello(name: $n) }","variables":{"n":"Bo"}})", 200, kJson,
       R"({"data":{"hello":"Hello, Bo!"}})"},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"mutation { bump }"})", 200, kJson,
       R"({"data":{"bump":1}})"},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"{ a: hello x: fail }"})", 200,
       kJson,
       R"({"data":{"a":"Hello, world!","x":null},"errors":[{"message":"boom","locations":[{"line":1,"column":12}],"path":["x"]}]})"},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"{ hello(" })", 422, kJson,
       SyntaxErrorBody(broken)},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"{ nope }"})", 422, kJson,
       R"({"errors":[{"message":"Cannot query field \"nope\" on type \"Query\".","locations":[{"line":1,"column":3}]}]})"},
      {"POST", "/query", "Content-Type: application/json\r\nAccept: application/graphql-response+json\r\n",
       R"({"query":"{ nope }"})", 400, kGraphQLResponse,
       R"({"errors":[{"message":"Cannot query field \"nope\" on type \"Query\".","locations":[{"line":1,"column":3}]}]})"},
      {"POST", "/query", "Content-Type: application/json\r\n",
       R"({"query":"query A { hello }","operationName":"B"})", 200, kJson,
       R"({"errors":[{"message":"Unknown operation named \"B\"."}]})"},
      {"POST", "/query", "Content-Type: application/json\r\nAccept: application/graphql-response+json\r\n",
       R"({"query":"query($n: String!) { hello(name: $n) }"})", 200, kGraphQLResponse,
       R"({"errors":[{"message":"Variable \"$n\" of required type \"String!\" was not provided.","locations":[{"line":1,"column":7}]}]})"},
      {"POST", "/query", "Content-Type: application/json\r\n", "", 400, kJson, ""},
      {"POST", "/query", "Content-Type: application/json\r\n", "[1,2]", 400, kJson, ""},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":5})", 400, kJson, ""},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"{ hello }","variables":[]})", 400,
       kJson, ""},
      {"POST", "/query", "Content-Type: application/json\r\n", R"({"query":"{ hello }","extensions":"x"})",
       400, kJson, ""},
      {"POST", "/query", "Content-Type: text/plain\r\n", R"({"query":"{ hello }"})", 400, kJson,
       R"({"errors":[{"message":"transport not supported"}]})"},
      {"POST", "/query", "", R"({"query":"{ hello }"})", 400, kJson,
       R"({"errors":[{"message":"transport not supported"}]})"},
      {"PUT", "/query", "Content-Type: application/json\r\n", R"({"query":"{ hello }"})", 400, kJson,
       R"({"errors":[{"message":"transport not supported"}]})"},
      {"OPTIONS", "/query", "", "", 200, "", ""},
      {"HEAD", "/query", "", "", 405, "", ""},
  };
  for (const Case& c : cases) {
    // All rows share the same assertions, so the trace is what tells which request failed.
    SCOPED_TRACE(c.method + " " + c.target + " " + c.headers + c.body);
    Reply reply = Exchange(c.method, c.target, c.headers, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Header("content-type"), c.content_type);
    if (c.status == 400 && c.response.empty()) {
      // The decoder's own detail follows the fixed prefix.
      EXPECT_THAT(reply.body, ::testing::StartsWith(
                                  R"({"errors":[{"message":"json request body could not be decoded: )"));
    } else {
      EXPECT_EQ(reply.body, c.response);
    }
    if (c.method == "OPTIONS") {
      EXPECT_EQ(reply.Header("allow"), "OPTIONS, GET, POST");
    }
  }
  // The fixture switched introspection on, and the flag kept by the schema must agree.
  EXPECT_TRUE(schema_->last_introspection_disabled == false);
}

// The steps depend on their order: a hash alone misses, a request with both text and hash stores
// the query, and from then on the hash alone is enough.
TEST_F(HttpTransports, PersistedQueryFlow) {
  const std::string query = "{ hello }";
  // The hash covers the exact text, so the query sent in the storing request has to match this
  // string to the last space.
  const std::string extensions =
      R"({"persistedQuery":{"version":1,"sha256Hash":")" + Sha256Hex(query) + R"("}})";
  const std::string not_found =
      R"({"errors":[{"message":"PersistedQueryNotFound","extensions":{"code":"PERSISTED_QUERY_NOT_FOUND"}}]})";

  // A miss is answered with 200 and an error code, which tells the client to send the full text
  // next.
  Reply first = Exchange("GET", "/query?extensions=" + Encode(extensions));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, not_found);

  Reply stored = PostJson(R"({"query":"{ hello }","extensions":)" + extensions + "}");
  EXPECT_EQ(stored.body, R"({"data":{"hello":"Hello, world!"}})");

  Reply by_hash = Exchange("GET", "/query?extensions=" + Encode(extensions));
  EXPECT_EQ(by_hash.status, 200);
  EXPECT_EQ(by_hash.body, R"({"data":{"hello":"Hello, world!"}})");
  // The entry stored by a POST has already served a GET; here it serves a POST, so both transports
  // share one cache.
  Reply by_hash_post = PostJson(R"({"extensions":)" + extensions + "}");
  EXPECT_EQ(by_hash_post.body, R"({"data":{"hello":"Hello, world!"}})");

  // Reuses the hash of "{ hello }" with a different text, and the reply holds only the error, with
  // no result of "{ fail }".
  Reply mismatch = PostJson(R"({"query":"{ fail }","extensions":)" + extensions + "}");
  EXPECT_EQ(mismatch.status, 200);
  EXPECT_EQ(mismatch.body, R"({"errors":[{"message":"provided APQ hash does not match query"}]})");
  // This request and the next carry a query that could run, yet only the error comes back: a
  // malformed extension stops the request and is not ignored.
  Reply version = PostJson(R"({"query":"{ hello }","extensions":{"persistedQuery":{"version":2}}})");
  EXPECT_EQ(version.body, R"({"errors":[{"message":"unsupported APQ version"}]})");
  Reply invalid = PostJson(R"({"query":"{ hello }","extensions":{"persistedQuery":[]}})");
  EXPECT_EQ(invalid.body, R"({"errors":[{"message":"invalid APQ extension data"}]})");
}

// Keys come most recently used first. After the mutation the order is mutation, hello; the
// repeated "{ hello }" is a hit that moves it back to the front. The text that failed to parse
// must not appear at all.
TEST_F(HttpTransports, DocumentCacheHoldsOnlyValidDocuments) {
  EXPECT_EQ(PostJson(R"({"query":"{ hello }"})").status, 200);
  EXPECT_EQ(PostJson(R"({"query":"{ hello("})").status, 422);
  EXPECT_EQ(PostJson(R"({"query":"mutation { bump }"})").status, 200);
  EXPECT_EQ(PostJson(R"({"query":"{ hello }"})").status, 200);
  EXPECT_THAT(documents_->Keys(), ::testing::ElementsAre("{ hello }", "mutation { bump }"));
}

// A small query runs on the I/O thread that read it; a mutation, which may wait for the database's writers,
// and a request too large to decode there run on the work pool.
TEST_F(HttpTransports, OnlySmallQueriesRunWhereTheyWereRead) {
  // In the POST row these 20480 spaces follow the query string inside the JSON object, so the body
  // grows while the query stays the same. In the GET row they belong to the query, and encoding
  // triples them to 61440 bytes.
  const std::string padding(20 * 1024, ' ');
  struct Case {
    std::string name;
    std::string method;
    std::string target;
    std::string body;
    bool on_reading_thread;
  };
  const Case cases[] = {
      {"GET query", "GET", "/query?query=" + Encode("{ hello }"), "", true},
      {"POST query", "POST", "/query", R"({"query":"{ hello }"})", true},
      {"POST mutation", "POST", "/query", R"({"query":"mutation { bump }"})", false},
      {"large POST query", "POST", "/query", R"({"query":"{ hello }")" + padding + "}", false},
      {"large GET query", "GET", "/query?query=" + Encode("{ hello }" + padding), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string headers = c.method == "POST" ? "Content-Type: application/json\r\n" : "";
    Reply reply = Exchange(c.method, c.target, headers, c.body);
    EXPECT_EQ(reply.status, 200);
    // Both ids belong to this request, because requests run one at a time and the reply has
    // already been read.
    EXPECT_EQ(schema_->last_exec_thread.load() == handler_thread_.load(), c.on_reading_thread);
  }
}

TEST_F(HttpTransports, SubscriptionOverPostAnswersWithItsFirstEvent) {
  // Exchange would block on the reply before anything could be published, so the request is sent
  // by hand.
  Client client(server_.port());
  const std::string body = R"({"query":"subscription { ticks }"})";
  client.Send("POST /query HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
  // An assertion that ends the test, since with no stream to receive the events the read below
  // could wait for a reply that never comes.
  ASSERT_TRUE(Eventually([&] { return schema_->streams == 1; }));
  schema_->Publish(7);
  // The second event must leave no trace: the reply is one complete result holding 7.
  schema_->Publish(8);
  Reply reply = client.Read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"data":{"ticks":7}})");
}

TEST_F(HttpTransports, ClientLeavingCancelsItsOperation) {
  {
    Client client(server_.port());
    const std::string body = R"({"query":"subscription { ticks }"})";
    client.Send("POST /query HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    // Without this wait the client could leave before the operation began, and the zero counts
    // checked below would prove nothing.
    ASSERT_TRUE(Eventually([&] { return schema_->streams == 1; }));
    client.Close();
  }
  // Nothing was published, so only the closed connection can have ended the stream.
  EXPECT_TRUE(Eventually([&] { return schema_->streams == 0 && schema_->live_operations == 0; }));
}

TEST(HttpTransport, ResponseTypeNegotiation) {
  struct Case {
    std::optional<std::string_view> accept;
    std::string_view type;
  };
  const Case cases[] = {
      {std::nullopt, kJsonType},
      {"*/*", kJsonType},
      {"application/json", kJsonType},
      {"application/graphql-response+json", kGraphQLResponseType},
      {"application/graphql-response+json, application/json", kGraphQLResponseType},
      {"application/json, application/graphql-response+json", kGraphQLResponseType},
      {"application/json;q=1, application/graphql-response+json;q=0.8", kJsonType},
      {"application/graphql-response+json;q=0", kJsonType},
      {"text/html", kJsonType},
  };
  for (const Case& c : cases) EXPECT_EQ(NegotiateResponseType(c.accept), c.type) << c.accept.value_or("none");
}

}  // namespace
}  // namespace platform::graphql
