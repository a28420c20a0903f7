/*
 * Follows GraphQL subscriptions from start to end over two WebSocket protocols and over a plain
 * HTTP post. A test opens a connection as Bob, user 2, starts operations under ids of its choice,
 * causes events through mutations that the admin sends over HTTP, and compares the messages that
 * come back. To show that an event is not delivered, the tests do not wait for silence: they send
 * a simple query afterwards and require its answer to be the next message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

// Builds the message that starts an operation; the type is "subscribe" in graphql-transport-ws and
// "start" in the older protocol. Only the query is quoted for JSON, so type and id must be plain
// text without quotes or backslashes.
std::string Subscribe(const std::string& type, const std::string& id, const std::string& query) {
  return R"({"id":")" + id + R"(","type":")" + type + R"(","payload":{"query":)" + Quoted(query) + "}}";
}

// A task for the assignee, created by the admin over HTTP.
void CreateTask(const SeededServer& s, const std::string& title, int assignee) {
  // The title passes through Quoted to become a string literal inside the mutation; the assignee
  // is written as a bare number.
  const std::string body =
      s.Graphql("mutation { createTask(input: {title: " + Quoted(title) +
                    ", content: \"c\", createdById: 1, assigneeId: " + std::to_string(assignee) +
                    ", priority: \"p\"}) { id } }",
                "", s.admin());
  // A fatal check in a helper leaves the helper only, and the calling test goes on. The mutation
  // asks for nothing but the id, so a title cannot bring the word errors into a good answer.
  ASSERT_EQ(body.find("errors"), std::string::npos) << body;
}

// The receiver is always user 2, Bob, so a connection running as anyone else gets no event from
// it.
void SendMessage(const SeededServer& s, const std::string& content) {
  const std::string body = s.Graphql(
      "mutation { createMessage(input: {content: " + Quoted(content) + ", receivers: [2]}) { id } }", "",
      s.admin());
  ASSERT_EQ(body.find("errors"), std::string::npos) << body;
}

TEST(GraphqlSubscription, GraphqlTransportWsStreamsEachEventToItsUser) {
  SeededServer s;
  WsClient ws(s.port(), "graphql-transport-ws");
  EXPECT_EQ(ws.subprotocol(), "graphql-transport-ws");
  // The upgrade request carried no token; the connection gets its user from this payload.
  ws.Send(R"({"type":"connection_init","payload":{"Authorization":)" + Quoted(s.bob()) + "}}");
  // Nothing after this point can work without the acknowledgement, so the test stops here if it is
  // missing.
  ASSERT_EQ(ws.Receive(), R"({"type":"connection_ack"})");

  // Two fields in one subscription are refused. The error arrives as a "next" message followed by
  // "complete", and the connection stays usable for the operations below.
  ws.Send(Subscribe("subscribe", "3", "subscription { a: taskCreated { id } b: taskCreated { id } }"));
  EXPECT_EQ(
      ws.Receive(),
      R"({"id":"3","type":"next","payload":{"errors":[{"message":"must subscribe to exactly one stream"}]}})");
  EXPECT_EQ(ws.Receive(), R"({"id":"3","type":"complete"})");

  // Two operations now run on one connection. Their ids tell the events apart: tasks come under 1,
  // messages under 2.
  ws.Send(Subscribe("subscribe", "1", "subscription { t: taskCreated { title assignee { email } } }"));
  ws.Send(
      Subscribe("subscribe", "2", "subscription { messageAdded { content sender { email } receivers } }"));
  // The task is created inside the callback, after the operation was sent, because an event
  // published before the start of a subscription does not belong to it.
  EXPECT_EQ(
      ws.ReceiveAfter([&] { CreateTask(s, "for bob", 2); }),
      R"({"id":"1","type":"next","payload":{"data":{"t":{"title":"for bob","assignee":{"email":"bob@example.com"}}}}})");
  EXPECT_EQ(
      ws.ReceiveAfter([&] { SendMessage(s, "hi bob"); }),
      R"({"id":"2","type":"next","payload":{"data":{"messageAdded":{"content":"hi bob","sender":{"email":"admin@example.com"},"receivers":["2"]}}}})");

  // Events of other users, and events after the client completed its operation, never arrive: the next
  // message is the answer to a later query.
  CreateTask(s, "for carol", 3);
  ws.Send(R"({"id":"1","type":"complete"})");
  CreateTask(s, "for bob again", 2);
  // Messages on a connection arrive in order, so a stray task event would be received ahead of
  // this answer and fail the comparison.
  ws.Send(Subscribe("subscribe", "4", "{ __typename }"));
  EXPECT_EQ(ws.Receive(), R"({"id":"4","type":"next","payload":{"data":{"__typename":"Query"}}})");
  EXPECT_EQ(ws.Receive(), R"({"id":"4","type":"complete"})");
}

TEST(GraphqlSubscription, GraphqlWsStreamsAndStops) {
  SeededServer s;
  // No subprotocol offered: the older protocol; the caller comes from the upgrade request.
  WsClient ws(s.port(), "", s.bob());
  ws.Send(R"({"type":"connection_init"})");
  ASSERT_EQ(ws.Receive(), R"({"type":"connection_ack"})");
  // The older protocol sends a keep-alive right after the acknowledgement. It has to be read here,
  // or the next check would receive it in place of an event.
  EXPECT_EQ(ws.Receive(), R"({"type":"ka"})");

  ws.Send(Subscribe("start", "1", "subscription { m: messageAdded { content } }"));
  ws.Send(Subscribe("start", "2", "subscription { taskUpdated { title updatedBy { email } } }"));
  EXPECT_EQ(ws.ReceiveAfter([&] { SendMessage(s, "one"); }),
            R"({"id":"1","type":"data","payload":{"data":{"m":{"content":"one"}}}})");
  // Seeded task 1 is assigned to Bob, so its update reaches him even though the admin made it.
  EXPECT_EQ(
      ws.ReceiveAfter([&] {
        ASSERT_EQ(
            s.Graphql(R"(mutation { updateTask(id: 1, input: {title: "renamed"}) { id } })", "", s.admin()),
            R"({"data":{"updateTask":{"id":"1"}}})");
      }),
      R"({"id":"2","type":"data","payload":{"data":{"taskUpdated":{"title":"renamed","updatedBy":{"email":"admin@example.com"}}}}})");

  // The stopped operation completes, and its later events never arrive: the next message answers a query.
  ws.Send(R"({"id":"1","type":"stop"})");
  // Here the server confirms the stop with "complete". In the newer protocol, the client's own
  // "complete" gets no reply.
  EXPECT_EQ(ws.Receive(), R"({"id":"1","type":"complete"})");
  SendMessage(s, "two");
  ws.Send(Subscribe("start", "3", "{ __typename }"));
  EXPECT_EQ(ws.Receive(), R"({"id":"3","type":"data","payload":{"data":{"__typename":"Query"}}})");
  EXPECT_EQ(ws.Receive(), R"({"id":"3","type":"complete"})");
}

// The event must still contain the title and the assignee although the row is gone by the time the
// client reads it.
TEST(GraphqlSubscription, TaskDeletedCarriesTheTaskAsItWas) {
  SeededServer s;
  WsClient ws(s.port(), "graphql-transport-ws", s.bob());
  ws.Send(R"({"type":"connection_init"})");
  ASSERT_EQ(ws.Receive(), R"({"type":"connection_ack"})");
  ws.Send(Subscribe("subscribe", "1", "subscription { taskDeleted { title assignee { email } } }"));
  EXPECT_EQ(
      ws.ReceiveAfter([&] {
        CreateTask(s, "doomed", 2);
        // The highest id is the task created just before, as nothing else adds tasks on this
        // server.
        const std::string id = s.SqlValue("SELECT max(id) FROM tasks");
        ASSERT_EQ(s.Graphql("mutation { deleteTask(id: " + id + ") }", "", s.admin()),
                  R"({"data":{"deleteTask":true}})");
      }),
      R"({"id":"1","type":"next","payload":{"data":{"taskDeleted":{"title":"doomed","assignee":{"email":"bob@example.com"}}}}})");
}

// The token counts only as a bare string under the exact name Authorization. A payload that names
// a user replaces the one from the upgrade request; a payload that names none leaves that user in
// place.
TEST(GraphqlSubscription, TheInitPayloadTokenNamesTheConnectionsUser) {
  SeededServer s;
  struct Case {
    const char* name;
    std::string upgrade_bearer;
    std::string init;  // the connection_init message
    bool bob;          // the connection runs as bob, else without a user
  };
  // Already a JSON string with its quotes. The case with the scheme word needs the raw token
  // instead, because it writes the opening and closing quotes itself.
  const std::string bob = Quoted(s.bob());
  const Case cases[] = {
      {"bare token", "", R"({"type":"connection_init","payload":{"Authorization":)" + bob + "}}", true},
      {"with the scheme word", "",
       R"({"type":"connection_init","payload":{"Authorization":"Bearer )" + s.bob() + "\"}}", false},
      {"member name in lower case", "",
       R"({"type":"connection_init","payload":{"authorization":)" + bob + "}}", false},
      {"not a string", "", R"({"type":"connection_init","payload":{"Authorization":2}})", false},
      {"no payload, upgrade header", s.bob(), R"({"type":"connection_init"})", true},
      {"a bad token keeps the upgrade header's user", s.bob(),
       R"({"type":"connection_init","payload":{"Authorization":"garbage"}})", true},
      {"the payload's user replaces the upgrade header's", s.admin(),
       R"({"type":"connection_init","payload":{"Authorization":)" + bob + "}}", true},
      {"no payload, no header", "", R"({"type":"connection_init"})", false},
  };
  for (const Case& c : cases) {
    // A new connection for each case, since the user is settled during its opening messages.
    WsClient ws(s.port(), "graphql-transport-ws", c.upgrade_bearer);
    ws.Send(c.init);
    ASSERT_EQ(ws.Receive(), R"({"type":"connection_ack"})") << c.name;
    ws.Send(Subscribe("subscribe", "1", "subscription { messageAdded { content } }"));
    if (!c.bob) {
      EXPECT_EQ(
          ws.Receive(),
          R"({"id":"1","type":"next","payload":{"errors":[{"message":"unauthorized: authentication required","path":["messageAdded"]}]}})")
          << c.name;
      EXPECT_EQ(ws.Receive(), R"({"id":"1","type":"complete"})") << c.name;
      // Without a user no event would ever come, so the delivery check below is skipped.
      continue;
    }
    // The case name is the message content, so an event from another case cannot pass. In the case
    // that starts with the admin's header, delivery proves the switch to Bob, as he is the sole
    // receiver.
    EXPECT_EQ(
        ws.ReceiveAfter([&] { SendMessage(s, c.name); }),
        R"({"id":"1","type":"next","payload":{"data":{"messageAdded":{"content":)" + Quoted(c.name) + "}}}}")
        << c.name;
  }
}

TEST(GraphqlSubscription, OverHttpPostTheFirstEventOrTheStartError) {
  SeededServer s;
  // A subscription that cannot start is answered at once, with errors and no data member.
  EXPECT_EQ(s.Graphql("subscription { taskCreated { id } }"),
            R"({"errors":[{"message":"unauthorized: authentication required","path":["taskCreated"]}]})");
  EXPECT_EQ(s.Graphql("subscription { a: taskCreated { id } b: taskCreated { id } }", "", s.bob()),
            R"({"errors":[{"message":"must subscribe to exactly one stream"}]})");

  // The post returns only when an event arrives, so it runs on its own thread while this one
  // publishes. The future is declared after the server and destroyed before it; its destructor
  // waits for the thread, so the server outlives the request.
  auto first = std::async(std::launch::async,
                          [&] { return s.Graphql("subscription { taskCreated { title } }", "", s.bob()); });
  // Events published before the subscription started are not its own: publish until one arrives.
  int published = 0;
  // Waits 50 ms before each new task and gives up after 200 of them, so at least ten seconds pass
  // before the loop ends without an answer.
  while (first.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready && published < 200) {
    CreateTask(s, "event", 2);
    ++published;
  }
  // Checked before get(), which would otherwise block for as long as no event arrives.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The tasks share one title, so it does not matter which of them was the first to be delivered.
  EXPECT_EQ(first.get(), R"({"data":{"taskCreated":{"title":"event"}}})");
}

}  // namespace
}  // namespace e2e
