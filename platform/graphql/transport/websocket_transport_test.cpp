/*
 * Checks the GraphQL WebSocket transport end to end: a blocking client talks over loopback to a
 * server whose handler runs a fake schema, and the replies are compared as exact text. Exchanges
 * are mostly written as line scripts that one fixture method plays, one fresh client per script
 * against the test's single server. The client and the server run concurrently, so steps that
 * depend on server progress poll the fake schema's counters before going on. The remaining tests
 * cover what scripts alone can't show: dropped sockets, a fully occupied work pool, bursts, origin
 * checks and the choice of subprotocol. The fixture's destructor also requires that no operation
 * outlives its test.
 */
#include "platform/graphql/transport/websocket_transport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/transport/http_transports.hpp"
#include "platform/graphql/transport/testing/fake_schema.hpp"
#include "platform/http/testing/loopback.hpp"
#include "platform/testing/eventually.hpp"

namespace platform::graphql {
namespace {

namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using http::testing::TestServer;
using platform::testing::Eventually;
using testing::FakeSchema;
using testing::kFakeUser;
using namespace std::chrono_literals;

// A blocking WebSocket client that sees exactly what the server sends.
class RawClient {
 public:
  // Connects and completes the upgrade before returning, so a test can send at once. These Asio
  // and Beast calls are the throwing overloads: a refused connection or handshake ends the test
  // with an exception.
  RawClient(std::uint16_t port, const std::string& protocols) : stream_(io_) {
    auto& socket = beast::get_lowest_layer(stream_);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // Must be set before the handshake, because the decorator edits the upgrade request as it is
    // built. With no protocols the header is left out altogether, which is how the scripts play a
    // client that names no subprotocol.
    stream_.set_option(ws::stream_base::decorator([protocols](ws::request_type& req) {
      if (!protocols.empty()) req.set(beast::http::field::sec_websocket_protocol, protocols);
    }));
    // The response is kept because the accepted subprotocol can be read only from its headers.
    stream_.handshake(response_, "127.0.0.1:" + std::to_string(port), "/query");
  }

  // Empty when the server sent no such header, since Beast's field lookup gives an empty string
  // for an absent field. A script that offers nothing therefore expects an empty answer here too.
  [[nodiscard]] std::string subprotocol() const {
    return std::string(response_[beast::http::field::sec_websocket_protocol]);
  }

  // Blocks until the message is written, not until the server has handled it; a test that needs
  // the effect must read a reply or poll the schema.
  void Send(const std::string& text) { stream_.write(boost::asio::buffer(text)); }

  // The next text message, "close CODE REASON" once the server has closed, or "error ..." when nothing
  // came within 10 s (a blocking read would wait for ever, whatever the socket's receive time-out).
  std::string Read() {
    // The read's completion handler refers to these locals, so no path may return while the read
    // is still pending.
    beast::flat_buffer buffer;
    beast::error_code ec;
    bool done = false;
    stream_.async_read(buffer, [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    // An io_context that has run out of work stays stopped, and running it again would return at
    // once. Without the restart the second call of this method would report that nothing arrived.
    io_.restart();
    io_.run_for(10s);
    if (!done) {
      // Cancelling only asks the read to end; its handler still has to run. The second run
      // delivers that aborted completion while the buffer and flags still exist.
      beast::get_lowest_layer(stream_).cancel();
      io_.restart();
      io_.run();
      return "error nothing arrived";
    }
    // The text has the same form as a script's close line, so the two compare directly. A close
    // with code 1000 and no reason gives "close 1000 " with its trailing space.
    if (ec == ws::error::closed) {
      return "close " + std::to_string(stream_.reason().code) + " " +
             std::string(stream_.reason().reason.data(), stream_.reason().reason.size());
    }
    // Any other failure, such as a connection cut without a close frame, becomes text as well, so
    // the caller's comparison fails and shows the cause.
    if (ec) return "error " + ec.message();
    return beast::buffers_to_string(buffer.data());
  }

  // Closes the TCP socket with no WebSocket close frame, as when a client crashes or loses its
  // network.
  void Drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).close(ignored);
  }

 private:
  // Declared before the stream, which is built on it and must be destroyed first.
  boost::asio::io_context io_;
  ws::stream<boost::asio::ip::tcp::socket> stream_;
  ws::response_type response_;
};

// The init function of these tests: "user" in the payload becomes the connection's user, "deny" refuses.
Result<InitResult> Init(const Context& ctx, const ValueObject& payload) {
  // Only the member's presence counts, not its value: the scripts send both true and 1. The
  // message reaches graphql-ws clients, while graphql-transport-ws ones see just "Forbidden".
  if (payload.Contains("deny")) return Error("go away");
  InitResult result{ctx, std::nullopt};
  // A missing or non-string user is no error; the connection then keeps the socket's context
  // unchanged. With {"user":"ann"} a later whoami query answers "ann", which shows that operations
  // run under the context returned here.
  if (const Value* user = payload.Find("user"); user != nullptr && user->kind() == Value::Kind::kString) {
    result.context = ctx.WithValue(kFakeUser, user->text());
  }
  // Lets a script ask for an acknowledgement with a payload; otherwise connection_ack must carry
  // no payload member at all.
  if (payload.Contains("ack")) result.ack_payload = ValueObject{{"hi", Value::Boolean(true)}};
  return result;
}

class WebSocketTransportTest : public ::testing::Test {
 protected:
  // The server's callback uses the handler, and the handler uses the schema, so the members'
  // declaration order matters: each is built before its user and destroyed after it.
  WebSocketTransportTest()
      : schema_(std::make_shared<FakeSchema>()), handler_(schema_), server_([this](http::Server& s) {
          handler_.AddTransport(std::make_shared<OptionsTransport>());
          handler_.AddTransport(std::make_shared<GetTransport>());
          handler_.AddTransport(std::make_shared<PostTransport>());
          handler_.AddTransport(std::make_shared<WebSocketTransport>(WebSocketSettings{Init}));
          handler_.SetQueryCache(std::make_shared<DocumentCache>(1000));
          s.Handle("/query", handler_.AsHandler());
        }) {}
  // Runs while the server is still up, after the test body's own clients have gone. Operations end
  // asynchronously once a socket closes, hence the polling rather than a single look at the
  // counter.
  ~WebSocketTransportTest() override {
    EXPECT_TRUE(Eventually([&] { return schema_->live_operations == 0; })) << "an operation was left running";
  }

  // Lines of a script: "> text" sends, "< text" expects the next message exactly, "publish N" publishes N
  // once a ticks stream is running, "emit N" publishes N at once, "idle" waits until no ticks stream is
  // left, "close CODE REASON" expects the server to close so.
  void RunScript(RawClient& client, const std::vector<std::string>& script) {
    // A failed ASSERT leaves only this method, so the caller goes on with its next script or
    // statement. The trace names the line at which a script went wrong.
    for (const std::string& line : script) {
      SCOPED_TRACE(line);
      if (line.starts_with("> ")) {
        client.Send(line.substr(2));
      } else if (line.starts_with("< ")) {
        ASSERT_EQ(client.Read(), line.substr(2));
      } else if (line.starts_with("publish ")) {
        // A subscription is started on the work pool after its message is read, so the stream may
        // not exist yet when the client's write returns. The wait is met by any running stream,
        // not by one with a given id.
        ASSERT_TRUE(Eventually([&] { return schema_->streams >= 1; }));
        schema_->Publish(std::stoll(line.substr(8)));
      } else if (line == "idle") {
        // A stopped stream may still be counted for a moment after its complete arrives. Without
        // this wait the next "publish" could be satisfied by the old stream and send its event
        // before the new one runs.
        ASSERT_TRUE(Eventually([&] { return schema_->streams == 0; }));
      } else if (line.starts_with("emit ")) {
        // Does not wait, so it also suits the moment after a stop, when the point is that the
        // event reaches nobody.
        schema_->Publish(std::stoll(line.substr(5)));
      } else if (line.starts_with("close ")) {
        // The whole line is compared, prefix included, because the client reports a close in the
        // same words.
        ASSERT_EQ(client.Read(), line);
      } else {
        // Catches a mistyped line, which would otherwise be skipped and leave the script checking
        // less than it seems to.
        FAIL() << "bad script line";
      }
    }
  }

  // Shared with the handler, so tests can publish events and read counters on the very schema that
  // the server executes.
  std::shared_ptr<FakeSchema> schema_;
  GraphQLHandler handler_;
  TestServer server_;
};

// One conversation on its own connection. The offered protocols also serve as the expected answer,
// so a script should offer at most one name.
struct Script {
  std::string name;
  std::string protocols;  // offered by the client
  std::vector<std::string> lines;
};

// In this protocol a malformed message or a misuse of an operation id closes the socket, so such
// scripts end in a close line. An error in the document itself ends just that operation, which the
// ping after it confirms.
TEST_F(WebSocketTransportTest, TransportWsScripts) {
  const std::string init = R"(> {"type":"connection_init","payload":{"user":"ann"}})";
  const std::string ack = R"(< {"type":"connection_ack"})";
  // Error positions count from 1: in "{ hello(" the parenthesis is column 8, so the end of input
  // is reported at column 9.
  const Script scripts[] = {
      {"query, subscription, client complete",
       "graphql-transport-ws",
       {init, ack, R"(> {"type":"ping"})", R"(< {"type":"pong"})",
        R"(> {"id":"q","type":"subscribe","payload":{"query":"{ hello whoami }"}})",
        R"(< {"id":"q","type":"next","payload":{"data":{"hello":"Hello, world!","whoami":"ann"}}})",
        R"(< {"id":"q","type":"complete"})",
        R"(> {"id":"s","type":"subscribe","payload":{"query":"subscription { t: ticks }"}})", "publish 7",
        R"(< {"id":"s","type":"next","payload":{"data":{"t":7}}})", "publish 8",
        R"(< {"id":"s","type":"next","payload":{"data":{"t":8}}})", R"(> {"id":"s","type":"complete"})",
        // Messages are handled in order, so after the pong the stop has taken effect and nothing more arrives
        // for s: the next message answers a later query with the same id.
        R"(> {"type":"ping"})", R"(< {"type":"pong"})", "emit 9",
        R"(> {"id":"s","type":"subscribe","payload":{"query":"{ hello }"}})",
        R"(< {"id":"s","type":"next","payload":{"data":{"hello":"Hello, world!"}}})",
        R"(< {"id":"s","type":"complete"})"}},
      {"stream that ends by itself",
       "graphql-transport-ws",
       {init, ack,
        R"(> {"id":"1","type":"subscribe","payload":{"query":"subscription { ticks(count: 2) }"}})",
        "publish 1", R"(< {"id":"1","type":"next","payload":{"data":{"ticks":1}}})", "publish 2",
        R"(< {"id":"1","type":"next","payload":{"data":{"ticks":2}}})", R"(< {"id":"1","type":"complete"})"}},
      {"document errors answer with error and no complete",
       "graphql-transport-ws",
       {init, ack, R"(> {"id":"1","type":"subscribe","payload":{"query":"{ hello("}})",
        R"(< {"id":"1","type":"error","payload":[{"message":"Syntax Error: Expected Name, found <EOF>.","locations":[{"line":1,"column":9}]}]})",
        R"(> {"type":"ping"})", R"(< {"type":"pong"})"}},
      {"ack payload",
       "graphql-transport-ws",
       {R"(> {"type":"connection_init","payload":{"ack":1}})",
        R"(< {"type":"connection_ack","payload":{"hi":true}})"}},
      {"subscribe before init",
       "graphql-transport-ws",
       {R"(> {"id":"1","type":"subscribe","payload":{"query":"{ hello }"}})", "close 4401 Unauthorized"}},
      {"ping before init is answered",
       "graphql-transport-ws",
       {R"(> {"type":"ping"})", R"(< {"type":"pong"})"}},
      {"second init",
       "graphql-transport-ws",
       {init, ack, init, "close 4429 Too many initialisation requests"}},
      {"refused init",
       "graphql-transport-ws",
       {R"(> {"type":"connection_init","payload":{"deny":true}})", "close 4403 Forbidden"}},
      {"not JSON", "graphql-transport-ws", {"> hello", "close 4400 the message is not a JSON object"}},
      {"no type", "graphql-transport-ws", {R"(> {"id":"1"})", "close 4400 the message has no type"}},
      {"unknown type",
       "graphql-transport-ws",
       {init, ack, R"(> {"type":"start","id":"1"})", "close 4400 unknown message type \"start\""}},
      {"init payload not an object",
       "graphql-transport-ws",
       {R"(> {"type":"connection_init","payload":[1]})",
        "close 4400 the connection_init payload is not an object"}},
      {"subscribe without id",
       "graphql-transport-ws",
       {init, ack, R"(> {"type":"subscribe","payload":{"query":"{ hello }"}})",
        "close 4400 the message has no operation id"}},
      {"subscribe with a bad payload",
       "graphql-transport-ws",
       {init, ack, R"(> {"id":"1","type":"subscribe","payload":{"query":5}})",
        "close 4400 the operation payload has a member of the wrong type"}},
      {"duplicate id",
       "graphql-transport-ws",
       {init, ack, R"(> {"id":"1","type":"subscribe","payload":{"query":"subscription { ticks }"}})",
        R"(> {"id":"1","type":"subscribe","payload":{"query":"subscription { ticks }"}})",
        "close 4409 Subscriber for 1 already exists"}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    // Leaving the loop body destroys the client and its socket, which ends whatever a script left
    // running, such as an unfinished subscription.
    RawClient client(server_.port(), script.protocols);
    EXPECT_EQ(client.subprotocol(), script.protocols);
    RunScript(client, script.lines);
  }
}

// Here protocol errors are answered with a message and the connection stays usable; a refused init
// is both answered and closed. A stop is answered with complete, and the acknowledgement is
// followed by one "ka", which each script has to read before the next reply.
TEST_F(WebSocketTransportTest, GraphqlWsScripts) {
  const std::string init = R"(> {"type":"connection_init","payload":{"user":"bo"}})";
  const std::string ack = R"(< {"type":"connection_ack"})";
  const std::string ka = R"(< {"type":"ka"})";
  // In "{ whoami x: fail }" the alias x stands at column 10, and the error's path uses that alias
  // rather than the field's name.
  const Script scripts[] = {
      {"query, subscription, stop, terminate",
       "graphql-ws",
       {init,
        ack,
        ka,
        R"(> {"id":"1","type":"start","payload":{"query":"{ whoami x: fail }"}})",
        R"(< {"id":"1","type":"data","payload":{"data":{"whoami":"bo","x":null},"errors":[{"message":"boom","locations":[{"line":1,"column":10}],"path":["x"]}]}})",
        R"(< {"id":"1","type":"complete"})",
        R"(> {"id":"2","type":"start","payload":{"query":"subscription { ticks }"}})",
        "publish 5",
        R"(< {"id":"2","type":"data","payload":{"data":{"ticks":5}}})",
        R"(> {"id":"2","type":"stop"})",
        R"(< {"id":"2","type":"complete"})",
        R"(> {"id":"3","type":"start","payload":{"query":"{ hello }"}})",
        R"(< {"id":"3","type":"data","payload":{"data":{"hello":"Hello, world!"}}})",
        R"(< {"id":"3","type":"complete"})",
        "emit 6",
        R"(> {"id":"4","type":"start","payload":{"query":"{ hello }"}})",
        R"(< {"id":"4","type":"data","payload":{"data":{"hello":"Hello, world!"}}})",
        R"(< {"id":"4","type":"complete"})",
        R"(> {"type":"connection_terminate"})",
        "close 1000 "}},
      // Each stop below that finds nothing running answers nothing: the query after them is the next answer.
      {"one complete per stopped operation",
       "graphql-ws",
       {init, ack, ka, R"(> {"id":"1","type":"start","payload":{"query":"subscription { ticks }"}})",
        R"(> {"id":"1","type":"stop"})", R"(< {"id":"1","type":"complete"})", R"(> {"id":"1","type":"stop"})",
        "idle", R"(> {"id":"2","type":"start","payload":{"query":"subscription { ticks(count: 1) }"}})",
        "publish 4", R"(< {"id":"2","type":"data","payload":{"data":{"ticks":4}}})",
        R"(< {"id":"2","type":"complete"})", R"(> {"id":"2","type":"stop"})", R"(> {"id":"9","type":"stop"})",
        R"(> {"id":"3","type":"start","payload":{"query":"{ hello }"}})",
        R"(< {"id":"3","type":"data","payload":{"data":{"hello":"Hello, world!"}}})",
        R"(< {"id":"3","type":"complete"})"}},
      {"no subprotocol named", "", {R"(> {"type":"connection_init"})", ack, ka}},
      {"a document that does not parse",
       "graphql-ws",
       {init, ack, ka, R"(> {"id":"1","type":"start","payload":{"query":"{"}})",
        R"(< {"id":"1","type":"error","payload":[{"message":"Syntax Error: Expected Name, found <EOF>.","locations":[{"line":1,"column":2}]}]})"}},
      {"not JSON, then on",
       "graphql-ws",
       {"> [1", R"(< {"type":"connection_error","payload":{"message":"the message is not a JSON object"}})",
        init, ack, ka}},
      {"start before init",
       "graphql-ws",
       {R"(> {"id":"1","type":"start","payload":{"query":"{ hello }"}})",
        R"(< {"id":"1","type":"error","payload":[{"message":"the connection has not been initialised"}]})"}},
      {"duplicate id",
       "graphql-ws",
       {init, ack, ka, R"(> {"id":"1","type":"start","payload":{"query":"subscription { ticks }"}})",
        R"(> {"id":"1","type":"start","payload":{"query":"{ hello }"}})",
        R"(< {"id":"1","type":"error","payload":[{"message":"Subscriber for 1 already exists"}]})",
        "publish 3", R"(< {"id":"1","type":"data","payload":{"data":{"ticks":3}}})"}},
      {"second init",
       "graphql-ws",
       {init, ack, ka, init,
        R"(< {"type":"connection_error","payload":{"message":"too many initialisation requests"}})"}},
      {"refused init",
       "graphql-ws",
       {R"(> {"type":"connection_init","payload":{"deny":1}})",
        R"(< {"type":"connection_error","payload":{"message":"go away"}})", "close 4403 go away"}},
      {"unknown type",
       "graphql-ws",
       {R"(> {"type":"subscribe"})",
        R"(< {"type":"connection_error","payload":{"message":"unknown message type \"subscribe\""}})"}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    RawClient client(server_.port(), script.protocols);
    EXPECT_EQ(client.subprotocol(), script.protocols);
    RunScript(client, script.lines);
  }
}

// Nobody stops these subscriptions or ends their streams, so only the server's handling of the
// lost socket can bring the counters back to zero.
TEST_F(WebSocketTransportTest, SocketClosedMidSubscriptionEndsEveryOperation) {
  for (const std::string protocol : {"graphql-transport-ws", "graphql-ws"}) {
    SCOPED_TRACE(protocol);
    const std::string start = protocol == "graphql-ws" ? "start" : "subscribe";
    {
      RawClient client(server_.port(), protocol);
      client.Send(R"({"type":"connection_init"})");
      ASSERT_EQ(client.Read(), R"({"type":"connection_ack"})");
      if (protocol == "graphql-ws") {
        ASSERT_EQ(client.Read(), R"({"type":"ka"})");
      }
      for (const char* id : {"a", "b", "c"}) {
        client.Send(std::string(R"({"id":")") + id + R"(","type":")" + start +
                    R"(","payload":{"query":"subscription { ticks }"}})");
      }
      // All three must be running before the drop. Otherwise the counters might still be zero from
      // the start and the check below would pass without having tested anything.
      ASSERT_TRUE(Eventually([&] { return schema_->streams == 3; }));
      client.Drop();
    }
    // Checked inside the loop so that the next protocol starts from zero and its wait for three
    // streams counts only its own.
    EXPECT_TRUE(Eventually([&] { return schema_->streams == 0 && schema_->live_operations == 0; }));
  }
}

// Every worker of the shared pool held, as by a burst of requests, until the holder goes.
class BusyPool {
 public:
  // Returns only once each worker is held. A task blocks its worker until release, so as many
  // tasks as there are threads must occupy them all; work already queued simply finishes first.
  BusyPool() {
    const std::size_t n = WorkPool::Shared().threads();
    for (std::size_t i = 0; i < n; ++i) {
      WorkPool::Shared().Submit([this] {
        std::unique_lock lock(mu_);
        ++holding_;
        cv_.notify_all();
        // Waiting releases the mutex, which lets the other tasks get in and be counted. The flag
        // is tested again after each wake-up, so neither a spurious one nor the notification of
        // another task's arrival frees a worker early.
        cv_.wait(lock, [this] { return released_; });
        --holding_;
        // Notified with the mutex still held: the destructor can't return from its wait until the
        // mutex is free, so the condition variable is not destroyed during this call.
        cv_.notify_all();
      });
    }
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return holding_ == n; });
  }
  // Waits for the tasks to leave as well as releasing them, because they use this object's members
  // through a captured pointer.
  ~BusyPool() {
    std::unique_lock lock(mu_);
    released_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return holding_ == 0; });
  }
  // The submitted tasks point at this very object, so a copy would hold no worker and would wait
  // for tasks that don't know it.
  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;

 private:
  // Guards both the count and the flag below.
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t holding_ = 0;
  bool released_ = false;
};

// A running subscription's events are written without the work pool, so they do not wait behind requests
// (and overflow the subscription's queues meanwhile).
TEST_F(WebSocketTransportTest, EventsOfARunningSubscriptionPassABusyWorkPool) {
  for (const std::string protocol : {"graphql-transport-ws", "graphql-ws"}) {
    SCOPED_TRACE(protocol);
    const bool transport_ws = protocol == "graphql-transport-ws";
    RawClient client(server_.port(), protocol);
    RunScript(client, {R"(> {"type":"connection_init"})", R"(< {"type":"connection_ack"})"});
    if (!transport_ws) RunScript(client, {R"(< {"type":"ka"})"});
    const std::string next = transport_ws ? "next" : "data";
    client.Send(std::string(R"({"id":"1","type":")") + (transport_ws ? "subscribe" : "start") +
                R"(","payload":{"query":"subscription { ticks }"}})");
    // The first event is read before the pool is blocked, because starting a subscription does
    // need a worker. From here on the stream is known to be running.
    RunScript(client,
              {"publish 1", R"(< {"id":"1","type":")" + next + R"(","payload":{"data":{"ticks":1}}})"});
    // Declared after the client, so at the end of each round the workers are released before the
    // connection goes.
    BusyPool busy;
    schema_->Publish(2);
    schema_->Publish(3);
    // Were a worker needed to deliver the event, none would come free while this scope lasts, and
    // the read would give up after its 10 s with an error text.
    EXPECT_EQ(client.Read(), R"({"id":"1","type":")" + next + R"(","payload":{"data":{"ticks":2}}})");
    EXPECT_EQ(client.Read(), R"({"id":"1","type":")" + next + R"(","payload":{"data":{"ticks":3}}})");
  }
}

// More events at once than the transport hands the socket before a write ends: none is dropped or
// reordered, and the stream goes on after them.
TEST_F(WebSocketTransportTest, ABurstOfEventsArrivesWholeAndInOrder) {
  RawClient client(server_.port(), "graphql-transport-ws");
  // Event 0 makes sure the stream is running, since the burst is published directly, without a
  // script's wait.
  RunScript(client, {R"(> {"type":"connection_init"})", R"(< {"type":"connection_ack"})",
                     R"(> {"id":"b","type":"subscribe","payload":{"query":"subscription { ticks }"}})",
                     "publish 0", R"(< {"id":"b","type":"next","payload":{"data":{"ticks":0}}})"});
  // Well above the 8 responses of a stream that the transport lets wait for their writes, so the
  // burst can make it pause and resume.
  constexpr int kBurst = 100;
  // Everything is published before the first read, so events can pile up on the server's side.
  for (int i = 1; i <= kBurst; ++i) schema_->Publish(i);
  for (int i = 1; i <= kBurst; ++i) {
    // Stops at the first wrong message; after one gap each later comparison would fail too and
    // hide where it began.
    ASSERT_EQ(client.Read(),
              R"({"id":"b","type":"next","payload":{"data":{"ticks":)" + std::to_string(i) + "}}}");
  }
  // One more event shows that the stream was not left paused once the backlog had drained.
  RunScript(client, {"emit 101", R"(< {"id":"b","type":"next","payload":{"data":{"ticks":101}}})"});
}

TEST_F(WebSocketTransportTest, OriginMustMatchTheHost) {
  // Each origin carries its own line ending, so the empty one adds no line and the final CRLF
  // still closes the header block correctly.
  for (const auto& [origin, status] : std::vector<std::pair<std::string, int>>{
           {"", 101}, {"Origin: http://TEST\r\n", 101}, {"Origin: http://elsewhere\r\n", 403}}) {
    http::testing::Client client(server_.port());
    client.Send(
        "GET /query HTTP/1.1\r\nHost: test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Protocol: graphql-transport-ws\r\n" +
        origin + "\r\n");
    // "HTTP/1.1 " is nine characters long, so the three from index 9 are the status code:
    // "HTTP/1.1 101 ..." gives "101".
    EXPECT_EQ(client.ReadUntil("\r\n").substr(9, 3), std::to_string(status)) << origin;
  }
}

// Among the names the transport speaks, the client's order decides, as the last two cases show
// with both on offer. Unknown names are skipped, and when nothing matches the answer is
// "graphql-ws" even though the client did not offer it.
TEST(WebSocketSubprotocol, Choice) {
  EXPECT_EQ(ChooseSubprotocol({}), "graphql-ws");
  EXPECT_EQ(ChooseSubprotocol({"foo"}), "graphql-ws");
  EXPECT_EQ(ChooseSubprotocol({"foo", "graphql-transport-ws", "graphql-ws"}), "graphql-transport-ws");
  EXPECT_EQ(ChooseSubprotocol({"graphql-ws", "graphql-transport-ws"}), "graphql-ws");
}

}  // namespace
}  // namespace platform::graphql
