// The agent's HTTP paths against stand-ins of the kuv server: login, the event stream and the posts.
#include "kuv_agent/mcp_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kuv_agent/login.hpp"
#include "kuv_agent/testing/stand_in_kuv.hpp"

namespace kuv_agent {
namespace {

using testing::StandInKuv;
using namespace std::chrono_literals;

constexpr const char* kToken = "stand-in-token-7f3a";

TEST(Login, PostsTheMutationAndReadsTheToken) {
  StandInKuv kuv;
  // The four spellings of the base must all end at the login path. The password carries quotes, <,
  // & and > to show the escaping checked below.
  for (const std::string suffix : {"", "/", "/query", "/query/"}) {
    Result<std::string> token = Login(kuv.base_url() + suffix, "agent@example.com", "pw \"<&>\"");
    ASSERT_TRUE(token.ok()) << suffix << ": " << token.error().message;
    EXPECT_EQ(*token, kToken);
  }
  std::string body = kuv.LoginBodies().at(0);
  EXPECT_EQ(
      body,
      R"({"query":"\n\t\tmutation Login($email: String!, $password: String!) {\n\t\t\tlogin(email: $email, )"
      R"(password: $password) {\n\t\t\t\ttoken\n\t\t\t\tuser {\n\t\t\t\t\tid\n\t\t\t\t\temail\n\t\t\t\t}\n)"
      R"(\t\t\t}\n\t\t}","variables":{"email":"agent@example.com","password":"pw \"\u003c\u0026\u003e\""}})");
}

TEST(Login, ReplyOutcomes) {
  struct Case {
    int status;
    std::string body;
    std::string result;  // the token, or the error's beginning
    bool ok;
  };
  // t3 shows that text after the first JSON value is ignored, t4 that member names match without
  // regard to case. An error without a message is still the first one, so the text after "login
  // failed: " stays empty and "second" is not used. The body "404 page not found" reads as the
  // number 404, which is no object.
  const Case cases[] = {
      {200, R"({"data":{"login":{"token":"t1","user":{"id":"1","email":"a"}}}})", "t1", true},
      {200, R"({"data":{"login":{"token":"t2"}},"errors":[]})", "t2", true},
      {200, R"({"data":{"login":{"token":"t3"}}} trailing words)", "t3", true},
      {200, R"({"Data":{"Login":{"Token":"t4"}}})", "t4", true},
      {200, R"({"data":{"login":{"token":"t"}},"errors":[{"message":"invalid credentials"}]})",
       "login failed: invalid credentials", false},
      {200, R"({"data":null,"errors":[{"path":["login"]},{"message":"second"}]})", "login failed: ", false},
      {200, R"({"data":null})", "no token received", false},
      {200, R"({"data":{"login":{"token":""}}})", "no token received", false},
      {404, "404 page not found", "failed to parse response: ", false},
      {200, R"({"data":{"login":{"token":5}}})", "failed to parse response: ", false},
      {200, R"({"errors":"oops"})", "failed to parse response: ", false},
  };
  for (const Case& c : cases) {
    StandInKuv kuv;
    kuv.SetLoginReply(c.status, c.body);
    Result<std::string> token = Login(kuv.base_url(), "a", "b");
    ASSERT_EQ(token.ok(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(*token, c.result);
    } else {
      // Where the bare prefix is expected the texts must be equal, or "login failed: second" would
      // pass as well; the other cases only check the beginning.
      EXPECT_TRUE(c.result == "login failed: " ? token.error().message == c.result
                                               : token.error().message.starts_with(c.result))
          << token.error().message;
    }
  }
}

TEST(Login, TransportFailures) {
  std::atomic<bool> release{false};
  // Takes the request and holds back the reply, so that Login's 100 ms limit has to end the call.
  testing::StandInHttpServer silent([&](const testing::StandInRequest&, testing::StandInResponse&) {
    while (!release) std::this_thread::sleep_for(5ms);
  });
  Result<std::string> slow = Login(silent.base_url(), "a", "b", 100ms);
  // Comes before the assertion, which may return early: a handler still waiting would keep
  // looping.
  release = true;
  ASSERT_FALSE(slow.ok());
  EXPECT_TRUE(slow.error().message.starts_with("request failed: ")) << slow.error().message;

  std::string closed;
  {
    StandInKuv gone;
    closed = gone.base_url();
  }
  Result<std::string> refused = Login(closed, "a", "b");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message.starts_with("request failed: ")) << refused.error().message;
}

// Endpoint, response and post limits of 2 s each instead of 10, 30 and 30 s, so a failing test
// ends soon.
McpTimeouts Short() { return McpTimeouts{2000ms, 2000ms, 2000ms}; }

// Walks one session through every request the client offers, then checks what the server recorded.
// The order matters: ids and methods are compared by position further down.
TEST(McpClient, SessionOverTheStream) {
  StandInKuv kuv;
  McpClient client(kuv.base_url() + "/api/", kToken, Short());
  ASSERT_TRUE(client.Connect().ok());
  EXPECT_EQ(client.message_endpoint(), "/message?sessionId=s1");

  Result<InitializeResult> init = client.Initialize();
  ASSERT_TRUE(init.ok()) << init.error().message;
  EXPECT_EQ(init->serverInfo.name, "KUV MCP Server");
  EXPECT_EQ(init->serverInfo.version, "1.0.0");
  EXPECT_EQ(init->capabilities.resources_subscribe, std::optional<bool>(true));

  Result<std::vector<Tool>> tools = client.ListTools();
  ASSERT_TRUE(tools.ok()) << tools.error().message;
  ASSERT_EQ(tools->size(), 3u);
  EXPECT_EQ((*tools)[1].name, "query");
  EXPECT_EQ((*tools)[1].inputSchema.required, std::vector<std::string>{"query"});
  EXPECT_EQ((*tools)[1].inputSchema.properties.at("variables").type, "object");

  Result<CallToolResult> called = client.CallTool("query", Json::parse(R"({"query":"{ me { id } }"})"));
  ASSERT_TRUE(called.ok()) << called.error().message;
  ASSERT_EQ(called->content.size(), 1u);
  EXPECT_EQ(called->content[0].text, "result of query");
  EXPECT_FALSE(called->isError);
  // An empty arguments object is left out of the params, as the check of the fourth post shows
  // below.
  ASSERT_TRUE(client.CallTool("introspect", Json::object()).ok());

  Result<std::vector<Resource>> resources = client.ListResources();
  ASSERT_TRUE(resources.ok()) << resources.error().message;
  ASSERT_EQ(resources->size(), 4u);
  EXPECT_EQ((*resources)[3].uri, "graphql://subscription/messageAdded");
  ASSERT_TRUE(client.SubscribeResource("graphql://subscription/taskCreated").ok());

  // Connect took the endpoint event and the answers went to their slots, so the update is the
  // first item left in the queue.
  kuv.PushResourceUpdate("graphql://subscription/taskCreated", R"({"id":"1"})");
  std::string note;
  ASSERT_EQ(client.Notifications().Pop(note, {}, std::chrono::steady_clock::now() + 20s),
            BlockingQueue<std::string>::Outcome::kItem);
  EXPECT_NE(note.find(R"("method":"notifications/resources/updated")"), std::string::npos);

  EXPECT_EQ(kuv.StreamAuthorizations(), std::vector<std::string>{std::string("Bearer ") + kToken});
  // Six requests, two of them tools/call. NextID counts up before it returns, so post i carries id
  // i + 1, from 1 for initialize to 6 for resources/subscribe.
  std::vector<StandInKuv::Post> posts = kuv.Posts();
  ASSERT_EQ(posts.size(), 6u);
  const char* methods[] = {"initialize", "tools/list",     "tools/call",
                           "tools/call", "resources/list", "resources/subscribe"};
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i].path, "/message");  // the base's own path is not kept
    EXPECT_EQ(posts[i].query, "sessionId=s1");
    EXPECT_EQ(posts[i].authorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(posts[i].content_type, "application/json");
    EXPECT_EQ(posts[i].body["id"], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(posts[i].body["method"], methods[i]);
  }
  EXPECT_EQ(WriteJson(posts[0].body),
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
            R"("capabilities":{"roots":{}},"clientInfo":{"name":"KUV Agent","version":"1.0.0"}}})");
  EXPECT_EQ(WriteJson(posts[1].body), R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_EQ(WriteJson(posts[2].body["params"]), R"({"name":"query","arguments":{"query":"{ me { id } }"}})");
  EXPECT_EQ(WriteJson(posts[3].body["params"]), R"({"name":"introspect"})");
  EXPECT_EQ(WriteJson(posts[5].body["params"]), R"({"uri":"graphql://subscription/taskCreated"})");

  // Ending the stream makes the reader close the queue. The Pop below has no deadline, so it would
  // hang if that close did not come.
  kuv.EndStream();
  EXPECT_EQ(client.Notifications().Pop(note), BlockingQueue<std::string>::Outcome::kClosed);
  EXPECT_TRUE(client.Close().ok());
}

// Each case fails at a different step of ListTools, and the beginning of the error tells which:
// the post, the wait, decoding the answer, its error member, or decoding the result.
TEST(McpClient, RequestFailures) {
  // The id is copied from the request; without it the router would not find the waiting slot and
  // the case would end in a timeout.
  auto answer_error = [](const Json& request) -> std::optional<Json> {
    Json a = Json::parse(
        R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"Authentication required for subscriptions"}})");
    a["id"] = request["id"];
    return a;
  };
  // A well-formed JSON-RPC answer, so it passes DecodeResponse; tools given as a text then fails
  // in DecodeListToolsResult.
  auto answer_bad_result = [](const Json& request) -> std::optional<Json> {
    Json a = Json::parse(R"({"jsonrpc":"2.0","result":{"tools":"none"}})");
    a["id"] = request["id"];
    return a;
  };
  // Here error is a text instead of an object with code and message, so DecodeResponse already
  // fails.
  auto answer_not_response = [](const Json& request) -> std::optional<Json> {
    Json a = Json::parse(R"({"jsonrpc":"2.0","error":"broken"})");
    a["id"] = request["id"];
    return a;
  };
  auto answer_nothing = [](const Json&) -> std::optional<Json> { return std::nullopt; };
  struct Case {
    std::string name;
    StandInKuv::Responder responder;
    bool refuse;
    std::string error;
  };
  const Case cases[] = {
      {"rpc error", answer_error, false, "RPC error -32603: Authentication required for subscriptions"},
      {"result of the wrong shape", answer_bad_result, false, "failed to parse result: "},
      {"no JSON-RPC response", answer_not_response, false, "failed to parse response: "},
      {"refused post", StandInKuv::DefaultAnswer, true,
       R"(request failed with status 400: {"jsonrpc":"2.0","error":{"code":-32001,"message":"Session not found"}})"},
      {"no answer", answer_nothing, false, "timeout waiting for response"},
  };
  for (const Case& c : cases) {
    StandInKuv kuv;
    kuv.SetResponder(c.responder);
    if (c.refuse)
      kuv.SetPostRefusal(400, R"({"jsonrpc":"2.0","error":{"code":-32001,"message":"Session not found"}})");
    McpClient client(kuv.base_url(), kToken, McpTimeouts{2000ms, 200ms, 2000ms});
    ASSERT_TRUE(client.Connect().ok()) << c.name;
    Result<std::vector<Tool>> tools = client.ListTools();
    ASSERT_FALSE(tools.ok()) << c.name;
    EXPECT_TRUE(tools.error().message.starts_with(c.error)) << c.name << ": " << tools.error().message;
  }
}

TEST(McpClient, CloseWakesAWaitingRequest) {
  StandInKuv kuv;
  kuv.SetResponder([](const Json&) -> std::optional<Json> { return std::nullopt; });
  // With the default limits the wait would last 30 s and end with another message, so "connection
  // closed" has to come from Close.
  McpClient client(kuv.base_url(), kToken);
  ASSERT_TRUE(client.Connect().ok());
  std::thread closer([&] {
    // SendRequest registers its slot before it posts, so once the post is seen the request is
    // under way. If Close gets in before Wait starts, done_ is already set and the outcome is the
    // same.
    ASSERT_TRUE(kuv.WaitForPosts([](const auto& posts) { return !posts.empty(); }));
    (void)client.Close();
  });
  Result<std::vector<Resource>> listed = client.ListResources();
  // Joined before the assertions, because an early return would destroy a joinable std::thread and
  // end the process.
  closer.join();
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().message, "connection closed");
}

TEST(McpClient, ConnectFailures) {
  {
    StandInKuv kuv;
    kuv.SetStreamStatus(500);
    McpClient client(kuv.base_url(), kToken, Short());
    Result<void> connected = client.Connect();
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(connected.error().message, "SSE connection failed with status: 500");
  }
  {
    StandInKuv kuv;
    // No endpoint event comes while the stream stays open, so Connect's wait runs into its 100 ms
    // limit.
    kuv.SetEndpoint("");
    McpClient client(kuv.base_url(), kToken, McpTimeouts{100ms, 100ms, 100ms});
    Result<void> connected = client.Connect();
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(connected.error().message, "timeout waiting for SSE endpoint event");
  }
  {
    // The stream ends before any event: connected, with no endpoint, so posts go to the base itself.
    StandInKuv kuv;
    kuv.SetEndpoint("");
    kuv.EndStream();
    McpClient client(kuv.base_url(), kToken, Short());
    ASSERT_TRUE(client.Connect().ok());
    EXPECT_EQ(client.message_endpoint(), "");
    Result<InitializeResult> init = client.Initialize();
    ASSERT_FALSE(init.ok());
    EXPECT_EQ(init.error().message, "request failed with status 404: not found");
  }
  std::string closed;
  {
    StandInKuv gone;
    closed = gone.base_url();
  }
  // Without a connection no status arrives, so Ended passes the transport error on to Connect.
  McpClient client(closed, kToken, Short());
  Result<void> connected = client.Connect();
  ASSERT_FALSE(connected.ok());
  EXPECT_TRUE(connected.error().message.starts_with("failed to connect to SSE: "))
      << connected.error().message;
}

TEST(McpClient, TheFirstEventIsTheEndpointWhateverItsType) {
  StandInKuv kuv;
  kuv.SetEndpoint("");
  // The first event's data is no JSON, so OnEvent queues it although its type is message, and
  // Connect pops it as the address. The later endpoint event stays in the queue as an ordinary
  // item and changes nothing.
  kuv.PushRaw(
      "event: message\ndata: /message?sessionId=odd\n\nevent: endpoint\ndata: /message?sessionId=later\n\n");
  McpClient client(kuv.base_url(), kToken, Short());
  ASSERT_TRUE(client.Connect().ok());
  EXPECT_EQ(client.message_endpoint(), "/message?sessionId=odd");
  std::string item;
  ASSERT_EQ(client.Notifications().Pop(item, {}, std::chrono::steady_clock::now() + 20s),
            BlockingQueue<std::string>::Outcome::kItem);
  EXPECT_EQ(item, "/message?sessionId=later");
  ASSERT_TRUE(client.Initialize().ok());
  EXPECT_EQ(kuv.Posts().at(0).query, "sessionId=odd");
}

TEST(McpClient, TheTokenNeverGoesToAnotherOrigin) {
  StandInKuv other;
  StandInKuv kuv;
  kuv.SetEndpoint(other.base_url() + "/message?sessionId=s1");
  McpClient client(kuv.base_url(), kToken, Short());
  // Connect only stores the endpoint; it is PostAddress that refuses it, on the first request.
  ASSERT_TRUE(client.Connect().ok());
  Result<InitializeResult> init = client.Initialize();
  ASSERT_FALSE(init.ok());
  EXPECT_TRUE(init.error().message.starts_with("refusing endpoint address on another origin: " +
                                               std::string("http://127.0.0.1:")))
      << init.error().message;
  EXPECT_EQ(other.RequestCount(), 0u);
  EXPECT_TRUE(kuv.Posts().empty());
}

TEST(McpClient, ALineOverTheLimitEndsTheStream) {
  StandInKuv kuv;
  // One data line of 70000 characters is more than the parser accepts. The stream ends, the reader
  // closes the queue, and nothing of the event is delivered.
  kuv.PushRaw("event: message\ndata: " + std::string(70000, 'x') + "\n\n");
  McpClient client(kuv.base_url(), kToken, Short());
  ASSERT_TRUE(client.Connect().ok());
  std::string item;
  EXPECT_EQ(client.Notifications().Pop(item, {}, std::chrono::steady_clock::now() + 20s),
            BlockingQueue<std::string>::Outcome::kClosed);
}

}  // namespace
}  // namespace kuv_agent
