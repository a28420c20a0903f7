/*
 * Drives the server side of a WebSocket over real loopback connections, with a Beast client as the
 * peer. An EchoServer accepts each upgrade, starts the socket with handlers that answer on server
 * threads, then passes the socket to the test through a Mailbox; closes come through a second one.
 * WsClient finishes its handshake in its constructor, so a test first builds the client and then
 * takes the accepted socket. Refusals are tested with hand-written requests instead, because they
 * need headers that a correct client would not send.
 */
#include "platform/http/websocket.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/http/testing/loopback.hpp"

namespace platform::http {
namespace {

namespace ws = boost::beast::websocket;
using testing::Client;
using testing::TestServer;
using namespace std::chrono_literals;

// The bound on waits for another thread, so that an event that does not come fails the test after
// ten seconds instead of blocking it.
constexpr auto kPatience = 10s;

// Hands values from server threads to the test.
template <class T>
class Mailbox {
 public:
  void Put(T value) {
    std::lock_guard lock(mu_);
    items_.push_back(std::move(value));
    cv_.notify_all();
  }
  // Blocks until a value is there and hands values out in the order they were put. The predicate
  // is checked before waiting, so a Put that came first is not missed. When nothing comes in time
  // it throws, which GoogleTest reports as a failure of the running test.
  T Take() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, kPatience, [&] { return !items_.empty(); }))
      throw std::runtime_error("nothing came");
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
};

// The choice a GraphQL transport makes: a known protocol the client offers, else graphql-ws.
std::string ChooseGraphqlProtocol(const std::vector<std::string>& offered) {
  // The client's order decides, not a preference of the server: "other, graphql-ws" skips the
  // first name and gives the second.
  for (const auto& name : offered) {
    if (name == "graphql-transport-ws" || name == "graphql-ws") return name;
  }
  return "graphql-ws";
}

// An echo endpoint at "/ws" that reports every socket it accepts and every close it sees.
class EchoServer {
 public:
  EchoServer()
      : server_([this](Server& s) {
          s.Handle("/ws", [this](ResponseWriter w, Request r) { Serve(std::move(w), std::move(r)); });
          // Accepts on another thread after the handler has returned, as an asynchronous handler may.
          s.Handle("/ws-later", [this](ResponseWriter w, Request r) {
            // The handler returns at once, and the thread works on its own copies of w and r. The
            // lambda is mutable because Serve moves from those copies. The lock guards the vector,
            // since handlers may run on different threads.
            std::lock_guard lock(mu_);
            workers_.emplace_back([this, w, r]() mutable { Serve(std::move(w), std::move(r)); });
          });
        }) {}
  // The workers run Serve on this object, so they are joined before any member is destroyed. Serve
  // does not take mu_, so holding it here cannot block a worker.
  ~EchoServer() {
    std::lock_guard lock(mu_);
    for (auto& worker : workers_) worker.join();
  }

  [[nodiscard]] std::uint16_t port() const { return server_.port(); }

  Mailbox<std::shared_ptr<WebSocket>> accepted;
  Mailbox<bool> closed;

 private:
  void Serve(ResponseWriter w, Request r) {
    if (!IsUpgrade(r)) {
      w.Write("plain");
      return w.End();
    }
    WebSocketOptions options;
    options.choose_subprotocol = ChooseGraphqlProtocol;
    auto socket = AcceptWebSocket(w, r, options);
    if (!socket) return;
    // The message handler is stored with the socket, so a shared_ptr captured here could make the
    // socket own itself until its handlers are released. The weak pointer avoids that cycle and
    // turns an echo for a socket already gone into nothing.
    std::weak_ptr<WebSocket> weak = socket;
    socket->Start(
        [weak](std::string message) {
          if (auto s = weak.lock()) s->Send("echo:" + message);
        },
        [this] { closed.Put(true); });
    // Comes after Start, so a socket taken from the mailbox is already receiving.
    accepted.Put(socket);
  }

  std::mutex mu_;
  std::vector<std::thread> workers_;
  // Declared last, so it is built after the mailboxes and the mutex its handlers use, and
  // destroyed before them.
  TestServer server_;
};

// A client that is connected and upgraded once constructed; a refused handshake throws from the
// constructor. The stream refers to io, so io must stay declared before it.
struct WsClient {
  WsClient(std::uint16_t port, std::string protocols, const char* target = "/ws") : stream(io) {
    stream.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    timeval limit{10, 0};
    setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The decorator edits the upgrade request before it is sent, so it must be set before
    // handshake. With no protocols the header is left out altogether. The origin has no port, and
    // neither has the Host given to handshake below, so the two agree whatever port the server
    // listens on.
    stream.set_option(ws::stream_base::decorator([protocols](ws::request_type& req) {
      if (!protocols.empty()) req.set(boost::beast::http::field::sec_websocket_protocol, protocols);
      req.set(boost::beast::http::field::origin, "http://127.0.0.1");
    }));
    stream.handshake(response, "127.0.0.1", target);
  }
  std::string Read() {
    boost::beast::flat_buffer buffer;
    stream.read(buffer);
    return boost::beast::buffers_to_string(buffer.data());
  }

  boost::asio::io_context io;
  ws::stream<boost::asio::ip::tcp::socket> stream;
  ws::response_type response;
};

// Turns a cancellation into a future that can be waited for with a limit. The callback shares
// ownership of the promise, which therefore outlives this call; the subscription goes to the
// caller through keep for the same reason.
std::future<void> WhenCancelled(const Context& context, CancelSubscription& keep) {
  auto done = std::make_shared<std::promise<void>>();
  keep = context.OnCancel([done] { done->set_value(); });
  return done->get_future();
}

TEST(WebSocket, HandlerChoosesTheSubprotocol) {
  EchoServer server;
  struct Case {
    const char* offered;
    const char* named;  // in the handshake answer
    const char* spoken;
  };
  const Case cases[] = {
      {"graphql-transport-ws", "graphql-transport-ws", "graphql-transport-ws"},
      {"other, graphql-ws", "graphql-ws", "graphql-ws"},
      {"", "", "graphql-ws"},  // a client that names none still gets graphql-ws, without the header
  };
  for (const auto& c : cases) {
    WsClient client(server.port(), c.offered);
    // Beast gives an empty string for a header that is absent, so the last case checks that the
    // answer names no protocol.
    EXPECT_EQ(std::string(client.response[boost::beast::http::field::sec_websocket_protocol]), c.named)
        << c.offered;
    EXPECT_EQ(server.accepted.Take()->subprotocol(), c.spoken) << c.offered;
  }
}

TEST(WebSocket, CarriesMessagesBothWaysInOrder) {
  EchoServer server;
  WsClient client(server.port(), "graphql-ws");
  auto socket = server.accepted.Take();
  // All three are written before any echo is read, so the order of the replies shows that the
  // server queues them properly.
  for (const char* text : {"one", "two", "three"})
    client.stream.write(boost::asio::buffer(std::string(text)));
  EXPECT_EQ(client.Read(), "echo:one");
  EXPECT_EQ(client.Read(), "echo:two");
  EXPECT_EQ(client.Read(), "echo:three");
  EXPECT_TRUE(client.stream.got_text());

  std::promise<void> sent;
  std::thread other([&] { socket->Send("from another thread", [&] { sent.set_value(); }); });
  other.join();
  EXPECT_EQ(client.Read(), "from another thread");
  // The client may have the message before the server runs the callback, so this waits for it
  // rather than checking at once.
  EXPECT_EQ(sent.get_future().wait_for(kPatience), std::future_status::ready);
}

// Messages of every length, some in several frames, written back to back so that they arrive together.
TEST(WebSocket, ReadsWholeMessagesOfAnyLengthAndFraming) {
  EchoServer server;
  WsClient client(server.port(), "graphql-ws");
  (void)server.accepted.Take();
  const std::string texts[] = {
      "", "x", "two", std::string(1535, 'a'), std::string(1537, 'b'), std::string(100'000, 'c')};
  // The test has dropped its reference to the socket by now and the echo handler holds only a weak
  // one, so the echoes also show that an open socket stays alive without them.
  for (const auto& text : texts) client.stream.write(boost::asio::buffer(text));
  // These settings apply to later writes only. Frames now carry at most 16 bytes, so the 1535-byte
  // text takes at least 96 of them, while "x" still fits in one.
  client.stream.auto_fragment(true);
  client.stream.write_buffer_bytes(16);
  for (const auto& text : texts) client.stream.write(boost::asio::buffer(text));
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& text : texts) EXPECT_EQ(client.Read(), "echo:" + text) << pass << " " << text.size();
  }
}

TEST(WebSocket, MayBeAcceptedAfterTheHandlerReturned) {
  EchoServer server;
  WsClient client(server.port(), "graphql-transport-ws", "/ws-later");
  EXPECT_EQ(server.accepted.Take()->subprotocol(), "graphql-transport-ws");
  client.stream.write(boost::asio::buffer(std::string("late")));
  EXPECT_EQ(client.Read(), "echo:late");
}

// A socket held elsewhere when the server goes may still be used and dropped; what it sends goes nowhere.
TEST(WebSocket, MayOutliveTheServer) {
  std::shared_ptr<WebSocket> socket;
  {
    // The client goes first at the end of this block, then the server; only the test's own
    // reference to the socket is left. The calls after it have no result to check: they must
    // simply return.
    EchoServer server;
    WsClient client(server.port(), "");
    socket = server.accepted.Take();
    client.stream.write(boost::asio::buffer(std::string("early")));
    EXPECT_EQ(client.Read(), "echo:early");
  }
  socket->Send("late");
  socket->Close();
  socket.reset();
}

TEST(WebSocket, ClientCloseCancelsTheSocketContext) {
  EchoServer server;
  WsClient client(server.port(), "");
  auto socket = server.accepted.Take();
  CancelSubscription keep;
  // Subscribed before the client closes, and the check below shows that the context was not
  // cancelled from the start.
  auto cancelled = WhenCancelled(socket->context(), keep);
  EXPECT_FALSE(socket->context().Cancelled());
  client.stream.close(ws::close_code::normal);
  EXPECT_EQ(cancelled.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(server.closed.Take());
}

TEST(WebSocket, ServerCloseCancelsTheSocketContext) {
  EchoServer server;
  WsClient client(server.port(), "");
  auto socket = server.accepted.Take();
  CancelSubscription keep;
  auto cancelled = WhenCancelled(socket->context(), keep);
  socket->Send("last words");
  socket->Close(4000, "bye");
  // Waited for before the client reads anything, since cancelling must not depend on the peer. The
  // queued message must still arrive ahead of the close frame.
  EXPECT_EQ(cancelled.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(client.Read(), "last words");
  boost::beast::flat_buffer buffer;
  boost::system::error_code ec;
  // A close by the peer ends a read with an error, so this uses the overload that reports it
  // rather than the one that throws. The code and reason are available from the stream afterwards.
  client.stream.read(buffer, ec);
  EXPECT_EQ(ec, ws::error::closed);
  EXPECT_EQ(client.stream.reason().code, 4000);
  EXPECT_EQ(client.stream.reason().reason.c_str(), std::string("bye"));
  EXPECT_TRUE(server.closed.Take());
  socket->Send("ignored after close");
}

TEST(WebSocket, RefusesBadUpgradesWithTheirStatus) {
  EchoServer server;
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  auto request = [&](const std::string& method, const std::string& extra) {
    return method + " /ws HTTP/1.1\r\nHost: " + host +
           "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
  };
  // The sample key from RFC 6455; the accept value expected below for status 101 is the one the
  // RFC derives from it.
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Case {
    std::string request;
    int status;
    std::string logged;
  };
  // Each refused request differs from a good one in one respect, so the status and the logged
  // reason can be tied to that fault. The last is accepted: its origin has the same host and port
  // as Host, and the upper-case scheme does not matter.
  const Case cases[] = {
      {request("GET", key + "Origin: http://evil.example\r\n"), 403, "origin not allowed"},
      {request("GET", key + "Origin: null\r\n"), 403, "origin not allowed"},
      {request("POST", key + "Content-Length: 0\r\n"), 405, "method is not GET"},
      {request("GET", ""), 400, "Sec-WebSocket-Key"},
      {request("GET", "Sec-WebSocket-Key: short\r\n"), 400, "Sec-WebSocket-Key"},
      {"GET /ws HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\n" + key + "\r\n", 400,
       "'Connection'"},
      {request("GET", key + "Origin: HTTP://127.0.0.1:" + std::to_string(server.port()) + "\r\n"), 101, ""},
  };
  for (const auto& c : cases) {
    Client client(server.port());
    ::testing::internal::CaptureStderr();
    client.Send(c.request);
    std::string head = client.ReadUntil("\r\n\r\n");
    std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(head.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << head;
    if (c.status == 101) {
      EXPECT_THAT(head, ::testing::HasSubstr("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
      EXPECT_NE(server.accepted.Take(), nullptr);
    } else {
      EXPECT_THAT(logged, ::testing::HasSubstr(c.logged));
    }
  }
}

TEST(WebSocket, PlainRequestsAreNotUpgrades) {
  EchoServer server;
  Client client(server.port());
  EXPECT_EQ(client.Get("/ws").body, "plain");
}

}  // namespace
}  // namespace platform::http
