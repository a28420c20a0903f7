// The response-size limit as clients meet it: one answer over POST, GET and both WebSocket protocols.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

// Three users four times over: some 1,500 bytes of data, more than twice a login's answer.
constexpr const char* kLarge =
    "{ a: users { id email createdAt updatedAt } b: users { id email createdAt updatedAt } "
    "c: users { id email createdAt updatedAt } d: users { id email createdAt updatedAt } }";
constexpr const char* kSmall = "{ users { id } }";
// The whole answer is replaced: data is null, with no part of the result kept.
constexpr const char* kTooLarge =
    R"({"data":null,"errors":[{"message":"response exceeds the size limit of 1000 bytes"}]})";

// Takes text instead of a number so that malformed settings such as "64MiB" can be passed too.
std::vector<std::pair<std::string, std::string>> Limit(const char* bytes) {
  return {{"KUV_MAX_RESPONSE_SIZE", bytes}};
}

std::string UrlEncoded(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Letters and digits stay, everything else becomes a percent escape: "{ a" turns into
    // "%7B%20a". The casts keep bytes above 127 from going negative, which isalnum does not accept
    // and which would print as more than two hex digits.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

TEST(GraphqlLimit, AResponsePastTheLimitIsOneErrorOverEveryTransport) {
  // The limit already applies to the two logins in the constructor, so it must leave room for
  // their answers while staying below that of kLarge.
  SeededServer s(Limit("1000"));
  const std::string small = R"({"data":{"users":[{"id":"1"},{"id":"2"},{"id":"3"}]}})";

  HttpResponse post = s.Post(kLarge, "", s.admin());
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.body, kTooLarge);
  EXPECT_EQ(s.Graphql(kSmall, "", s.admin()), small);

  const HttpResponse get = s.server().Send(
      {"GET", "/query?query=" + UrlEncoded(kLarge), {{"Authorization", "Bearer " + s.admin()}}, ""});
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, kTooLarge);

  for (const std::string protocol : {"graphql-transport-ws", "graphql-ws"}) {
    const bool transport_ws = protocol == "graphql-transport-ws";
    WsClient ws(s.port(), protocol);
    ws.Send(R"({"type":"connection_init","payload":{"Authorization":)" + Quoted(s.admin()) + "}}");
    ASSERT_EQ(ws.Receive(), R"({"type":"connection_ack"})") << protocol;
    // The older protocol sends a keep-alive right after the acknowledgement; left unread, it would
    // be taken for the first answer.
    if (!transport_ws) {
      ASSERT_EQ(ws.Receive(), R"({"type":"ka"})");
    }
    const std::string start = transport_ws ? "subscribe" : "start";
    const std::string data = transport_ws ? "next" : "data";
    // The small query follows on the same connection, which shows that an oversized answer ends
    // only its own operation. The first element spells out the tuple type because it cannot be
    // deduced from bare braces.
    for (const auto& [id, query, payload] :
         {std::tuple<std::string, const char*, std::string>{"1", kLarge, kTooLarge}, {"2", kSmall, small}}) {
      ws.Send(R"({"id":")" + id + R"(","type":")" + start + R"(","payload":{"query":)" + Quoted(query) +
              "}}");
      EXPECT_EQ(ws.Receive(), R"({"id":")" + id + R"(","type":")" + data + R"(","payload":)" + payload + "}")
          << protocol;
      EXPECT_EQ(ws.Receive(), R"({"id":")" + id + R"(","type":"complete"})") << protocol;
    }
  }
}

TEST(GraphqlLimit, ZeroSwitchesTheLimitOffAndAnythingButBytesStopsTheServer) {
  {
    SeededServer s(Limit("0"));
    const std::string body = s.Graphql(kLarge, "", s.admin());
    // rfind from position 0 tests for a prefix: the data has to start normally, and its length
    // does not matter.
    EXPECT_EQ(body.rfind(R"({"data":{"a":[{"id":"1","email":"admin@example.com")", 0), 0u) << body;
  }
  // A unit, a sign and an exponent are each refused at start. These runs use a bare ServerProcess,
  // since SeededServer needs a server that comes up and answers logins.
  for (const char* value : {"64MiB", "-1", "1e6"}) {
    TempDir dir;
    ServerProcess p(dir.path(), {{"PORT", std::to_string(FreePort())}, {"KUV_MAX_RESPONSE_SIZE", value}});
    EXPECT_EQ(p.WaitForExit(), 1) << value;
    EXPECT_NE(
        p.Stderr().find(std::string("invalid KUV_MAX_RESPONSE_SIZE: ") + value + " is not a number of bytes"),
        std::string::npos)
        << p.Stderr();
  }
}

}  // namespace
}  // namespace e2e
