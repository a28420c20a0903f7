// The two routes over a real HTTP server on loopback: the stream, the posts and their answers, who a
// session belongs to, and how it ends.
#include "mcp/server.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mcp/testing/endpoint.hpp"
#include "platform/testing/eventually.hpp"

namespace mcp {
namespace {

using platform::testing::Eventually;
using testing::Endpoint;
using testing::Post;
using testing::StreamClient;

constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr std::string_view kSubscribe =
    R"({"jsonrpc":"2.0","id":"s","method":"resources/subscribe","params":{"uri":"graphql://subscription/taskCreated"}})";
constexpr std::string_view kSubscribed =
    R"({"jsonrpc":"2.0","id":"s","result":{"subscribed":true,"uri":"graphql://subscription/taskCreated"}})";
// Arrives on the stream with the request's id, not as the body of the post.
constexpr std::string_view kNeedsUser =
    R"({"jsonrpc":"2.0","id":"s","error":{"code":-32603,"message":"Authentication required for subscriptions"}})";
// The body of a refused post: no id, because the request was not run, and the line break that
// writeError appends.
const std::string kSessionNotFound =
    R"({"jsonrpc":"2.0","error":{"code":-32001,"message":"Session not found"}})"
    "\n";

TEST(Stream, OptionsAnswersWithTheHeadersAndOpensNoSession) {
  Endpoint endpoint;
  platform::http::testing::Client client(endpoint.port());
  client.Send("OPTIONS /mcp HTTP/1.1\r\nHost: test\r\n\r\n");
  auto reply = client.Read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.Header("content-type"), "text/event-stream");
  EXPECT_EQ(reply.Header("cache-control"), "no-cache");
  EXPECT_EQ(reply.Header("connection"), "keep-alive");
  EXPECT_EQ(reply.Header("access-control-allow-origin"), "*");
  EXPECT_EQ(reply.Header("access-control-allow-headers"), "Content-Type, Authorization");
  // The preflight returns before a session is created.
  EXPECT_EQ(endpoint.server().SessionCount(), 0u);

  // Sent on the same connection, which the first preflight must therefore have left usable. The
  // unknown session does not matter, since a preflight is answered before the query is read.
  client.Send("OPTIONS /message?sessionId=nothing HTTP/1.1\r\nHost: test\r\n\r\n");
  reply = client.Read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.Header("content-type"), "application/json");
  EXPECT_EQ(reply.Header("access-control-allow-origin"), "*");
  EXPECT_EQ(reply.Header("access-control-allow-headers"), "Content-Type, Authorization");
}

TEST(Stream, StartsWithTheEndpointEventOfAFreshUnguessableSession) {
  Endpoint endpoint;
  StreamClient a(endpoint.port());
  StreamClient b(endpoint.port());
  EXPECT_NE(a.head().find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(a.head().find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(a.head().find("Access-Control-Allow-Headers: Content-Type, Authorization"), std::string::npos);
  for (const StreamClient* s : {&a, &b}) {
    EXPECT_EQ(s->endpoint(), "/message?sessionId=" + s->session_id());
    // A lower bound and not the exact length; the generator gives 40 characters.
    EXPECT_GE(s->session_id().size(), 32u);
    for (char c : s->session_id())
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s->session_id();
  }
  EXPECT_NE(a.session_id(), b.session_id());
  // Both clients are still connected, so both sessions are in the table.
  EXPECT_EQ(endpoint.server().SessionCount(), 2u);
}

TEST(Stream, IdentifiersAreLettersAndDigitsAndNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = generateSessionID();
    // The accepted alphabet is wider than the hexadecimal digits in use, so the generator could
    // change its encoding without failing here.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    // insert reports false for a value already in the set, which is how a repeat would show.
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(Post, RefusalsAreAnsweredAtOnceWith400) {
  Endpoint endpoint;
  StreamClient stream(endpoint.port());
  const std::string known = stream.endpoint();
  // Builds the exact body of a refusal, including its final line break and without an id.
  auto error = [](int code, std::string_view message) {
    return R"({"jsonrpc":"2.0","error":{"code":)" + std::to_string(code) + R"(,"message":")" +
           std::string(message) + "\"}}\n";
  };
  struct Case {
    std::string target;
    std::string body;
    std::string answer;
  };
  // The rows follow the order of the checks. An unknown session with a broken body gets "Session
  // not found", showing that the session is looked up before the body is read. The last body is
  // well-formed JSON padded with 1048576 spaces, so with the text around them it passes the size
  // limit and is refused for that alone.
  const Case cases[] = {
      {"/message", std::string(kPing), error(-32602, "Invalid params")},
      {"/message?sessionId=", std::string(kPing), error(-32602, "Invalid params")},
      {"/message?other=1", std::string(kPing), error(-32602, "Invalid params")},
      {"/message?sessionId=unknown", "not json", error(-32001, "Session not found")},
      {"/message?sessionId=unknown", std::string(kPing), error(-32001, "Session not found")},
      {known, "", error(-32700, "Parse error")},
      {known, "not json", error(-32700, "Parse error")},
      {known, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", error(-32700, "Parse error")},
      {known, R"({"jsonrpc":"2.0","id":1,"method":5})", error(-32700, "Parse error")},
      {known, R"({"jsonrpc":"2.0","id":[1,{"a":)", error(-32700, "Parse error")},
      {known, R"({"method":"ping","params":)" + std::string(1 << 20, ' ') + "null}",
       error(-32700, "Parse error")},
  };
  for (const Case& c : cases) {
    auto reply = Post(endpoint.port(), c.target, c.body);
    EXPECT_EQ(reply.status, 400) << c.target << " " << c.body.substr(0, 60);
    EXPECT_EQ(reply.body, c.answer) << c.target << " " << c.body.substr(0, 60);
    EXPECT_EQ(reply.Header("content-type"), "application/json");
  }
  // Nothing of that reached the stream: the next message is the answer to this ping.
  auto reply = Post(endpoint.port(), known, std::string(kPing));
  // The post itself has an empty body, as its answer goes to the stream.
  EXPECT_EQ(reply.status, 202);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(stream.Next(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST(Post, AnswersTravelOnTheStreamInTheOrderTheyFinish) {
  Endpoint endpoint;
  StreamClient stream(endpoint.port());
  // Four posts but two answers: "notifications/initialized" gets none, not even when it carries an
  // id. A ping without an id is still answered, only without the member, and text after the first
  // JSON value is ignored.
  for (std::string_view body :
       {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","id":2,"method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","method":"ping"})", R"({"id":3,"method":"ping"} and more)"}) {
    auto reply = Post(endpoint.port(), stream.endpoint(), std::string(body));
    EXPECT_EQ(reply.status, 202) << body;
  }
  // Had either notification been answered, its message would come first here.
  EXPECT_EQ(stream.Next(), R"({"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(stream.Next(), R"({"jsonrpc":"2.0","id":3,"result":{}})");
}

TEST(Post, AToolCallAnswersOnceItHasRun) {
  Endpoint endpoint;
  const models::User ann = endpoint.AddUser("ann@example.com");
  const std::string token = endpoint.TokenFor(ann);
  StreamClient stream(endpoint.port(), token);
  // Subscribing comes first, so that creating the task has someone to notify.
  ASSERT_EQ(Post(endpoint.port(), stream.endpoint(), std::string(kSubscribe), token).status, 202);
  // Taking this answer off the stream now leaves just the notification and the tool's answer for
  // later.
  ASSERT_EQ(stream.Next(), kSubscribed);

  // The mutation passes user ids as JSON strings, and Ann is both creator and assignee.
  const std::string me = std::to_string(ann.id);
  const std::string call =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"mutate","arguments":{"mutation":)"
      R"("mutation($in: NewTask!) { createTask(input: $in) { id } }","variables":{"in":{"title":"t","content":"c",)"
      R"("createdById":")" +
      me + R"(","assigneeId":")" + me + R"(","priority":"p"}}}}})";
  // The 202 is sent after the tool has run and its answer has been offered to the queue.
  auto reply = Post(endpoint.port(), stream.endpoint(), call, token);
  EXPECT_EQ(reply.status, 202);
  EXPECT_EQ(reply.body, "");
  // The relay runs beside the tool, so the two may come in either order.
  std::string notification = stream.Next(), answer = stream.Next();
  // The plain text "id":7 marks the answer. It cannot match inside the notification's record,
  // where the quotes are escaped.
  if (notification.find(R"("id":7)") != std::string::npos) std::swap(notification, answer);
  // Only the beginning is compared, up to the title; the rest of the record is left open.
  EXPECT_TRUE(notification.starts_with(
      R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":"graphql://subscription/taskCreated",)"
      R"("contents":{"uri":"graphql://subscription/taskCreated","mimeType":"application/json","text":"{\"id\":\"1\",\"title\":\"t\")"))
      << notification;
  // The tool's text is indented JSON held in a string, hence the escaped line break and quotes.
  EXPECT_TRUE(answer.starts_with(
      R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"{\n  \"createTask\": {)"))
      << answer;
  // A tool that fails still produces a result, marked with isError, so the prefix alone would not
  // rule out a failure.
  EXPECT_EQ(answer.find("isError"), std::string::npos);
}

TEST(Session, OpenedWithATokenAcceptsOnlyPostsOfThatUser) {
  Endpoint endpoint;
  const std::string ann = endpoint.TokenFor(endpoint.AddUser("ann@example.com"));
  const std::string bob = endpoint.TokenFor(endpoint.AddUser("bob@example.com"));
  StreamClient stream(endpoint.port(), ann);

  // An empty token, another user's token and an invalid one all get the same answer as a session
  // that does not exist, so the reply does not reveal that it does.
  for (const std::string& token : {std::string(), bob, std::string("not-a-token")}) {
    auto reply = Post(endpoint.port(), stream.endpoint(), std::string(kSubscribe), token);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, kSessionNotFound);
  }
  // The refused posts must not have changed the owner or put anything on the stream: Ann's answer
  // is the next message.
  auto reply = Post(endpoint.port(), stream.endpoint(), std::string(kSubscribe), ann);
  EXPECT_EQ(reply.status, 202);
  EXPECT_EQ(stream.Next(), kSubscribed);
}

TEST(Session, OpenedWithoutATokenBelongsToTheFirstPostThatCarriesOne) {
  Endpoint endpoint;
  const std::string ann = endpoint.TokenFor(endpoint.AddUser("ann@example.com"));
  const std::string bob = endpoint.TokenFor(endpoint.AddUser("bob@example.com"));
  StreamClient stream(endpoint.port());

  // An anonymous post may use a free session, so this is accepted with 202 and the error comes on
  // the stream. It does not claim the session, which leaves it open for Bob.
  EXPECT_EQ(Post(endpoint.port(), stream.endpoint(), std::string(kSubscribe)).status, 202);
  EXPECT_EQ(stream.Next(), kNeedsUser);
  // The first post with a user makes the session Bob's, and the same request now succeeds.
  EXPECT_EQ(Post(endpoint.port(), stream.endpoint(), std::string(kSubscribe), bob).status, 202);
  EXPECT_EQ(stream.Next(), kSubscribed);
  // From here on even an anonymous ping is refused, although one was welcome before the claim.
  for (const std::string& token : {std::string(), ann}) {
    auto reply = Post(endpoint.port(), stream.endpoint(), std::string(kPing), token);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, kSessionNotFound);
  }
  EXPECT_EQ(Post(endpoint.port(), stream.endpoint(), std::string(kPing), bob).status, 202);
  EXPECT_EQ(stream.Next(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST(Session, AClaimNeedsAPostThatIsARequest) {
  Endpoint endpoint;
  const std::string bob = endpoint.TokenFor(endpoint.AddUser("bob@example.com"));
  StreamClient stream(endpoint.port());
  // The body is read before the session is bound, so this fails without making Bob the owner.
  EXPECT_EQ(Post(endpoint.port(), stream.endpoint(), "garbage", bob).status, 400);
  // The proof that nothing was claimed: had the session become Bob's, this anonymous ping would
  // get 400.
  EXPECT_EQ(Post(endpoint.port(), stream.endpoint(), std::string(kPing)).status, 202);
  EXPECT_EQ(stream.Next(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST(Session, EndsWhenTheClientLeavesAnIdleStream) {
  Endpoint endpoint;
  const models::User ann = endpoint.AddUser("ann@example.com");
  const std::string token = endpoint.TokenFor(ann);
  StreamClient stream(endpoint.port(), token);
  ASSERT_EQ(Post(endpoint.port(), stream.endpoint(), std::string(kSubscribe), token).status, 202);
  ASSERT_EQ(stream.Next(), kSubscribed);
  // The starting point for the check below, without which a count of 0 would prove nothing.
  EXPECT_EQ(endpoint.resolver().TaskSubscriberCount(ann.id), 1u);

  // Nothing is being written at this moment, so the server has to learn of the departure from the
  // request's context and not from a failed write.
  stream.Close();
  // The clean-up runs on the server's side after the client has gone, so both counts are polled.
  // The session leaves the table first, and the relay ends once the session's context is
  // cancelled.
  EXPECT_TRUE(Eventually([&] { return endpoint.server().SessionCount() == 0; }));
  EXPECT_TRUE(Eventually([&] { return endpoint.resolver().TaskSubscriberCount(ann.id) == 0; }));
  // The client still knows its old address, and even the owner's token no longer opens it.
  auto reply = Post(endpoint.port(), stream.endpoint(), std::string(kPing), token);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, kSessionNotFound);
}

TEST(Session, AFullQueueDropsWhatComesAndTheStreamGoesOn) {
  Endpoint endpoint;
  StreamClient stream(endpoint.port());
  // Large answers fill the socket buffers quickly, so the writer stalls on a client that does not read.
  const std::string uri(256 << 10, 'u');
  // Twice the queue's 100 places. With a uri of 262144 bytes each, the request bodies add up to
  // about 50 MiB, and each one stays well below the limit for a post.
  constexpr int kPosts = 200;
  for (int i = 1; i <= kPosts; ++i) {
    std::string body =
        R"({"id":)" + std::to_string(i) + R"(,"method":"resources/read","params":{"uri":")" + uri + "\"}}";
    // A full queue is not reported to the poster: the answer is dropped and the post still gets
    // 202.
    ASSERT_EQ(Post(endpoint.port(), stream.endpoint(), body).status, 202) << i;
  }
  int received = 0, previous = 0;
  // Checks order without demanding completeness: ids may skip, as from 120 to 150, but may not
  // repeat or go back.
  auto take = [&](const std::string& message) {
    // Steps over the fixed start of the answer; stoi then reads the digits and stops at the comma.
    const int id = std::stoi(message.substr(std::string_view(R"({"jsonrpc":"2.0","id":)").size()));
    EXPECT_GT(id, previous);
    previous = id;
    ++received;
  };
  // The queue held its 100 places, so once that many are read it has room again for the marker.
  while (received < static_cast<int>(kSessionQueueSize)) take(stream.Next());
  // The marker is queued behind whatever is still waiting, so reading up to it collects every
  // answer that was kept.
  ASSERT_EQ(Post(endpoint.port(), stream.endpoint(), R"({"id":"last","method":"ping"})").status, 202);
  for (std::string message = stream.Next(); message != R"({"jsonrpc":"2.0","id":"last","result":{}})";
       message = stream.Next()) {
    take(message);
  }
  // Fewer answers than posts shows that some were dropped, while the marker's arrival shows that
  // the stream carried on.
  EXPECT_LT(received, kPosts);
}

TEST(Session, AStreamThatDiesMidWriteTakesOnlyItsOwnSession) {
  Endpoint endpoint;
  StreamClient dying(endpoint.port());
  StreamClient other(endpoint.port());
  // 65536 bytes for each of 50 posts, about 3 MiB in total. Fifty answers fit in the 100 places,
  // so none is dropped for want of room.
  const std::string uri(64 << 10, 'u');
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Post(endpoint.port(), dying.endpoint(),
                   R"({"id":1,"method":"resources/read","params":{"uri":")" + uri + "\"}}")
                  .status,
              202);
  }
  (void)dying.Next();
  // Closes after reading a single answer, with the others still unread or unsent.
  dying.Close();
  // The count must settle at 1 and not 0, since the other stream is still open.
  EXPECT_TRUE(Eventually([&] { return endpoint.server().SessionCount() == 1; }));
  // A count alone would not tell which session went; this confirms that it was the closed one.
  EXPECT_EQ(endpoint.server().FindSession(dying.session_id()), nullptr);
  ASSERT_EQ(Post(endpoint.port(), other.endpoint(), std::string(kPing)).status, 202);
  // The surviving stream gets its own answer as its next message, with none of the other's mixed
  // in.
  EXPECT_EQ(other.Next(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

}  // namespace
}  // namespace mcp
