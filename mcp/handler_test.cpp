// The method dispatch and resource subscriptions, called directly on a session with no stream.
#include "mcp/handler.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/context.hpp"
#include "graph/model/json.hpp"
#include "mcp/server.hpp"
#include "mcp/testing/endpoint.hpp"

namespace mcp {
namespace {

// Each test gets its own domain, server and session. A request goes in through Call or Subscribe,
// a mutation on resolver_ then publishes an event, and the relay made by the subscribe queues a
// notification on session_, where Sent takes it out. Since the jobs run inline, a test can look
// for the notification right after the mutation, with no waiting.
class Dispatch : public ::testing::Test {
 protected:
  Dispatch()
      : resolver_(domain_.shared_resolver()),
        // Inline, so an event's notification is queued before the publishing call returns.
        server_(resolver_, testing::KuvSchema(), [](std::function<void()> job) { job(); }),
        session_(std::make_shared<Session>("s1", nullptr)),
        ann_(domain_.AddUser("ann@example.com")),
        bob_(domain_.AddUser("bob@example.com")) {}
  // As the end of a stream would: the relays let go of the session.
  ~Dispatch() override { session_->Close(); }

  static platform::Context As(const models::User& user) { return testing::Domain::As(user); }

  // The serialised answer, or none when the request gets none.
  std::optional<std::string> Call(const platform::Context& ctx, std::string_view body) {
    // A body that does not parse throws, because returning none here would look the same as a
    // request that rightly gets no answer.
    auto request = ReadRequest(body);
    if (!request.ok()) throw std::runtime_error("bad test request");
    auto response = server_.handleRequest(ctx, *request, session_);
    if (!response) return std::nullopt;
    return Serialize(*response);
  }
  // The default context carries no user, so a subscribe sent through this overload is refused with
  // -32603 even for a known URI.
  std::optional<std::string> Call(std::string_view body) { return Call(platform::Context(), body); }

  // The URI is pasted into the JSON as it is, so it must hold no quote or backslash. The text
  // returned may be a result or an error; the tests tell them apart by looking for "subscribed",
  // which the error texts do not contain.
  std::string Subscribe(const models::User& user, std::string_view uri) {
    return Call(As(user),
                R"({"id":1,"method":"resources/subscribe","params":{"uri":")" + std::string(uri) + "\"}}")
        .value();
  }

  // What the session's stream would carry next; none when nothing waits.
  std::optional<std::string> Sent() { return session_->Events().TryPop(); }

  // The expected text comes from the same functions the server side of the protocol offers, so
  // comparing with it checks the URI and the record. A change to the notification's envelope would
  // alter both sides and pass unnoticed here.
  static std::string Notification(std::string_view uri, const std::string& record_json) {
    return Serialize(CreateResourceNotification(std::string(uri), record_json));
  }

  // The ids travel as decimal text, as in the GraphQL input. Without an assignee the field stays
  // unset, which is not the same as naming user 0. A refused mutation throws, so no test goes on
  // with a missing task.
  model::TaskPtr CreateTask(const models::User& caller, std::optional<std::uint64_t> assignee) {
    model::NewTask input;
    input.title = "t";
    input.created_by_id = std::to_string(caller.id);
    if (assignee) input.assignee_id = std::to_string(*assignee);
    auto task = resolver_->Mutation()->CreateTask(As(caller), input);
    if (!task.ok()) throw std::runtime_error(task.error().message);
    return *task;
  }

  // The order of these members matters: they are initialised from top to bottom, so domain_ must
  // exist before resolver_ and the users are taken from it, and resolver_ before server_ gets it.
  // Destruction runs in reverse, after the destructor's body has closed the session while
  // everything is still alive.
  testing::Domain domain_;
  std::shared_ptr<graph::Resolver> resolver_;
  Server server_;
  std::shared_ptr<Session> session_;
  models::User ann_, bob_;
};

// Every row runs without a user and on the same session, and the whole answer is compared as text,
// so member order and left-out members count too.
TEST_F(Dispatch, MethodsAndTheirAnswers) {
  // Three rows expect this same result: a known protocol version, the unknown "1999-01-01" and no
  // params at all. The version answered therefore does not follow the one asked for; a version of
  // the wrong type, such as 5, is what fails.
  const std::string init =
      R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{},"resources":{"subscribe":true}},)"
      R"("serverInfo":{"name":"KUV MCP Server","version":"1.0.0"},"instructions":"Use the introspect tool to )"
      R"(discover the GraphQL schema, query tool for read operations, mutate tool for write operations, and )"
      R"(resources for real-time subscriptions."})";
  // The tail shared by the resources/read answers. Each row supplies the head up to the comma
  // after the URI, and the closing brackets here end the contents entry, the array, the result and
  // the response.
  const std::string read_text = R"("mimeType":"text/plain","text":"This is a subscription resource. Use )"
                                R"(resources/subscribe to receive real-time updates."}]}})";
  // An answer of none means that no response is made at all, as for notifications/initialized,
  // which stays unanswered even when it carries an id.
  struct Case {
    std::string request;
    std::optional<std::string> answer;
  };
  // Method and tool names match by exact case, so "Ping" and the tool "Query" give -32601. A ping
  // without an id is still answered, with the id member left out. For tools/call, arguments that
  // are not an object fail the protocol with -32602, while an object holding a query of the wrong
  // type reaches the tool, whose complaint comes back as a result with isError set.
  const Case cases[] = {
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{"roots":{}},)"
       R"("clientInfo":{"name":"KUV Agent","version":"1.0.0"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":)" + init + "}"},
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       R"({"jsonrpc":"2.0","id":1,"result":)" + init + "}"},
      {R"({"id":1,"method":"initialize"})", R"({"jsonrpc":"2.0","id":1,"result":)" + init + "}"},
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":5}})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"id":2,"method":"ping"})", R"({"jsonrpc":"2.0","id":2,"result":{}})"},
      {R"({"id":2,"method":"ping","params":{"x":[1]}})", R"({"jsonrpc":"2.0","id":2,"result":{}})"},
      {R"({"method":"ping"})", R"({"jsonrpc":"2.0","result":{}})"},
      {R"({"id":2,"method":"Ping"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"id":2,"method":""})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"method":"notifications/cancelled"})",
       R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"method":"notifications/initialized"})", std::nullopt},
      {R"({"id":9,"method":"notifications/initialized"})", std::nullopt},
      {R"({"id":3,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"id":3,"method":"tools/call","params":{"name":"Query"}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"id":3,"method":"tools/call","params":{"name":"query","arguments":["x"]}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"id":3,"method":"tools/call","params":"query"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"id":3,"method":"tools/call","params":{"name":"query","arguments":{"query":5}}})",
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"Missing required 'query' parameter"}],"isError":true}})"},
      {R"({"id":3,"method":"tools/call","params":{"name":"introspect","arguments":{"typeName":"Nope"}}})",
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"Type 'Nope' not found\n"}]}})"},
      {R"({"id":4,"method":"resources/read","params":{"uri":"graphql://subscription/taskCreated"}})",
       R"({"jsonrpc":"2.0","id":4,"result":{"contents":[{"uri":"graphql://subscription/taskCreated",)" +
           read_text},
      {R"({"id":4,"method":"resources/read","params":{"uri":"x:<y>"}})",
       R"({"jsonrpc":"2.0","id":4,"result":{"contents":[{"uri":"x:\u003cy\u003e",)" + read_text},
      {R"({"id":4,"method":"resources/read"})",
       R"({"jsonrpc":"2.0","id":4,"result":{"contents":[{"uri":"",)" + read_text},
      {R"({"id":4,"method":"resources/read","params":{"uri":1}})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"id":5,"method":"resources/unsubscribe","params":{"uri":"never"}})",
       R"({"jsonrpc":"2.0","id":5,"result":{"unsubscribed":true,"uri":"never"}})"},
      {R"({"id":5,"method":"resources/unsubscribe","params":{"uri":[]}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Invalid params"}})"},
      {R"({"id":6,"method":"resources/subscribe","params":{"uri":"graphql://subscription/taskCreated"}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"Authentication required for subscriptions"}})"},
      {R"({"id":6,"method":"resources/subscribe","params":{"uri":5}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Invalid params"}})"},
  };
  // The request is added to the failure text to show which row broke, and the loop goes on to the
  // remaining rows.
  for (const Case& c : cases) EXPECT_EQ(Call(c.request), c.answer) << c.request;
  // The subscribe rows were all refused, so nothing may be waiting on the session.
  EXPECT_EQ(Sent(), std::nullopt);
}

// Both lists are compared in full, so rewording a description or reordering tools, properties or
// resources must be matched here. The raw strings need the j delimiter because the texts
// themselves contain a closing parenthesis followed by a quote, as after '{ users { id email } }'.
TEST_F(Dispatch, ToolAndResourceListsCarryTheirTexts) {
  EXPECT_EQ(
      Call(R"j({"id":1,"method":"tools/list"})j").value(),
      R"j({"jsonrpc":"2.0","id":1,"result":{"tools":[)j"
      R"j({"name":"introspect","description":"Get GraphQL schema information - types, fields, queries, mutations. )j"
      R"j(Use this to discover the API structure before making queries or mutations.","inputSchema":{"type":"object",)j"
      R"j("properties":{"typeName":{"type":"string","description":"Optional - specific type to introspect (e.g., )j"
      R"j('Query', 'Mutation', 'User', 'Task'). If omitted, returns full schema overview."}},)j"
      R"j("additionalProperties":false}},)j"
      R"j({"name":"query","description":"Execute GraphQL queries (read operations). Use for fetching data from the )j"
      R"j(API. The query must be a valid GraphQL query string.","inputSchema":{"type":"object","properties":{)j"
      R"j("query":{"type":"string","description":"GraphQL query string (e.g., 'query { users { id email } }')"},)j"
      R"j("variables":{"type":"object","description":"Optional query variables as key-value pairs"}},)j"
      R"j("required":["query"],"additionalProperties":false}},)j"
      R"j({"name":"mutate","description":"Execute GraphQL mutations (create/update/delete operations). Use for )j"
      R"j(modifying data in the API. The mutation must be a valid GraphQL mutation string.","inputSchema":{)j"
      R"j("type":"object","properties":{"mutation":{"type":"string","description":"GraphQL mutation string (e.g., )j"
      R"j('mutation { createUser(input: {email: \"user@example.com\", password: \"password123\", roles: []}) )j"
      R"j({ id } }')"},"variables":{"type":"object","description":"Optional mutation variables as key-value pairs"}},)j"
      R"j("required":["mutation"],"additionalProperties":false}}]}})j");
  EXPECT_EQ(
      Call(R"j({"id":1,"method":"resources/list"})j").value(),
      R"j({"jsonrpc":"2.0","id":1,"result":{"resources":[)j"
      R"j({"uri":"graphql://subscription/taskCreated","name":"taskCreated","description":"Subscribe to task )j"
      R"j(creation events. Receives Task objects when new tasks are created and assigned to you.",)j"
      R"j("mimeType":"application/json"},)j"
      R"j({"uri":"graphql://subscription/taskUpdated","name":"taskUpdated","description":"Subscribe to task update )j"
      R"j(events. Receives Task objects when tasks assigned to you are updated.","mimeType":"application/json"},)j"
      R"j({"uri":"graphql://subscription/taskDeleted","name":"taskDeleted","description":"Subscribe to task )j"
      R"j(deletion events. Receives Task objects when tasks assigned to you are deleted.",)j"
      R"j("mimeType":"application/json"},)j"
      R"j({"uri":"graphql://subscription/messageAdded","name":"messageAdded","description":"Subscribe to new )j"
      R"j(message events. Receives Message objects when messages are sent to you.","mimeType":"application/json"}]}})j");
}

// With arguments left out, introspect behaves as with typeName omitted and returns the overview.
// Just its start is compared, since the rest follows the schema.
TEST_F(Dispatch, ToolCallsRunWithoutArgumentsToo) {
  auto answer = Call(R"({"id":3,"method":"tools/call","params":{"name":"introspect"}})").value();
  EXPECT_TRUE(answer.starts_with(
      R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"# KUV GraphQL Schema Overview\n\n## Query Type\n)"))
      << answer;
  // A successful call leaves isError out altogether instead of writing it as false.
  EXPECT_EQ(answer.find("isError"), std::string::npos);
}

// The empty text has no first byte to change and must come back empty.
TEST(Capitalize, FirstByte) {
  EXPECT_EQ(capitalize("created"), "Created");
  EXPECT_EQ(capitalize(""), "");
}

// Both relays belong to one user, so each event could reach either of them. Taking one
// notification and then finding the queue empty shows that the relay of the other kind stayed
// silent.
TEST_F(Dispatch, TaskEventsReachTheSubscriptionOfTheirKind) {
  const auto created = std::string(kTaskCreatedURI), updated = std::string(kTaskUpdatedURI);
  EXPECT_EQ(Subscribe(ann_, created),
            R"({"jsonrpc":"2.0","id":1,"result":{"subscribed":true,"uri":")" + created + "\"}}");
  EXPECT_EQ(Subscribe(ann_, updated),
            R"({"jsonrpc":"2.0","id":1,"result":{"subscribed":true,"uri":")" + updated + "\"}}");
  // The registry counts subscriptions per user over all task URIs, hence 2 for created plus
  // updated.
  EXPECT_EQ(resolver_->TaskSubscriberCount(ann_.id), 2u);

  // Bob creates the task and ann is its assignee, so delivery cannot be explained by who made the
  // call.
  model::TaskPtr task = CreateTask(bob_, ann_.id);
  EXPECT_EQ(Sent(), Notification(created, model::ToJson(*task)));
  EXPECT_EQ(Sent(), std::nullopt);

  (void)CreateTask(ann_, std::nullopt);
  (void)CreateTask(ann_, bob_.id);
  // Ann created both tasks, but one has no assignee and the other belongs to bob, so neither event
  // is hers.
  EXPECT_EQ(Sent(), std::nullopt);

  model::UpdateTaskInput change;
  change.title = "renamed";
  // The update runs as bob with task:update added by hand, so ann is told of a change she did not
  // make herself.
  auto admin =
      auth::WithUser(platform::Context(), auth::UserContext{bob_.id, bob_.email, {}, {"task:update"}});
  auto renamed = resolver_->Mutation()->UpdateTask(admin, task->id, change);
  // This must stop the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(renamed.ok()) << renamed.error().message;
  EXPECT_EQ(Sent(), Notification(updated, model::ToJson(**renamed)));
  EXPECT_EQ(Sent(), std::nullopt);
}

// Ann is the receiver and bob the sender, so the notification follows the receivers list. The
// second half publishes straight into ann's queue an event naming bob alone, which tests the
// relay's own check apart from the registry's routing.
TEST_F(Dispatch, MessageEventsReachTheirReceiversOnly) {
  EXPECT_NE(Subscribe(ann_, kMessageAddedURI).find("subscribed"), std::string::npos);
  model::NewMessage input;
  // The record's JSON is carried as a string inside the notification, so these angle brackets also
  // go through the writer's escaping of text.
  input.content = "hi <ann>";
  input.receivers = {std::to_string(ann_.id)};
  auto message = resolver_->Mutation()->CreateMessage(As(bob_), input);
  ASSERT_TRUE(message.ok()) << message.error().message;
  EXPECT_EQ(Sent(), Notification(kMessageAddedURI, model::ToJson(**message)));
  // An event in the queue that does not name the subscriber is dropped.
  resolver_->message_subscribers()->Publish(ann_.id, graph::MessageEvent{*message, {bob_.id}});
  EXPECT_EQ(Sent(), std::nullopt);
}

TEST_F(Dispatch, UnknownUrisAreRefusedAndLeaveRunningSubscriptionsAlone) {
  ASSERT_NE(Subscribe(ann_, kTaskCreatedURI).find("subscribed"), std::string::npos);
  // Near misses of a known URI: another case in either direction, a trailing slash, and the empty
  // text. Matching is exact, with no trimming or folding.
  for (std::string_view uri : {"graphql://subscription/TaskCreated", "graphql://subscription/taskCreated/",
                               "graphql://subscription/taskcreated", ""}) {
    // Ann is a signed-in user here, so the refusal is about the URI and has the code -32602, not
    // the -32603 of a missing user.
    EXPECT_EQ(Subscribe(ann_, uri),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown subscription URI"}})")
        << uri;
  }
  // The session's own list and the resolver's registry are counted separately, as a refused
  // subscribe could leave something behind in either one.
  EXPECT_EQ(session_->SubscriptionCount(), 1u);
  EXPECT_EQ(resolver_->TaskSubscriberCount(ann_.id), 1u);
  // Unchanged counts do not prove that the first relay still works, so an event is sent through
  // it. Ann is both creator and assignee, which does not hold the event back.
  model::TaskPtr task = CreateTask(ann_, ann_.id);
  EXPECT_EQ(Sent(), Notification(kTaskCreatedURI, model::ToJson(*task)));
}

// Three subscribes to one URI leave one relay in the registry. Were they to add up, the single
// task below would queue three notifications, which the second Sent would reveal.
TEST_F(Dispatch, ARepeatedSubscribeReplacesTheRelay) {
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(Subscribe(ann_, kTaskCreatedURI).find("subscribed"), std::string::npos);
  EXPECT_EQ(resolver_->TaskSubscriberCount(ann_.id), 1u);
  model::TaskPtr task = CreateTask(ann_, ann_.id);
  EXPECT_EQ(Sent(), Notification(kTaskCreatedURI, model::ToJson(*task)));
  EXPECT_EQ(Sent(), std::nullopt);
}

// One of two subscriptions is ended, so the count falls from 2 to 1 and the other must go on
// delivering.
TEST_F(Dispatch, UnsubscribeEndsTheRelayAndItsQueueLeavesTheRegistry) {
  ASSERT_NE(Subscribe(ann_, kTaskCreatedURI).find("subscribed"), std::string::npos);
  ASSERT_NE(Subscribe(ann_, kTaskDeletedURI).find("subscribed"), std::string::npos);
  EXPECT_EQ(Call(As(ann_), R"({"id":2,"method":"resources/unsubscribe","params":{"uri":")" +
                               std::string(kTaskCreatedURI) + "\"}}"),
            R"({"jsonrpc":"2.0","id":2,"result":{"unsubscribed":true,"uri":")" +
                std::string(kTaskCreatedURI) + "\"}}");
  EXPECT_EQ(resolver_->TaskSubscriberCount(ann_.id), 1u);
  model::TaskPtr task = CreateTask(ann_, ann_.id);
  // The created relay is gone and the deleted relay does not forward a creation, so the queue
  // stays empty.
  EXPECT_EQ(Sent(), std::nullopt);

  // The domain publishes deletes, so the deleted resource delivers.
  auto admin =
      auth::WithUser(platform::Context(), auth::UserContext{ann_.id, ann_.email, {}, {"task:delete"}});
  ASSERT_TRUE(resolver_->Mutation()->DeleteTask(admin, task->id).ok());
  // Sent removes what it returns, so the notification is kept in a variable for both checks below.
  auto sent = Sent();
  ASSERT_TRUE(sent);
  EXPECT_NE(sent->find(R"("uri":"graphql://subscription/taskDeleted")"), std::string::npos);
}

// Two users subscribe over the same session, and closing it must clear the registry for both,
// whatever user each relay was made for.
TEST_F(Dispatch, TheEndOfTheSessionEndsEveryRelay) {
  ASSERT_NE(Subscribe(ann_, kTaskCreatedURI).find("subscribed"), std::string::npos);
  ASSERT_NE(Subscribe(bob_, kMessageAddedURI).find("subscribed"), std::string::npos);
  // The fixture's destructor closes the session again, so Close has to stand a second call.
  session_->Close();
  EXPECT_EQ(resolver_->TaskSubscriberCount(ann_.id), 0u);
  EXPECT_EQ(resolver_->MessageSubscriberCount(bob_.id), 0u);
  (void)CreateTask(ann_, ann_.id);
  EXPECT_EQ(Sent(), std::nullopt);
  // A subscribe that reaches a session already ended registers nothing that stays.
  ASSERT_NE(Subscribe(ann_, kTaskUpdatedURI).find("subscribed"), std::string::npos);
  // The subscribe above was answered as a success although the session had ended, so the answer
  // alone does not show that a relay is running; the count does.
  EXPECT_EQ(resolver_->TaskSubscriberCount(ann_.id), 0u);
}

}  // namespace
}  // namespace mcp
