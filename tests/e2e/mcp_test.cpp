// The agent endpoint through the real binary: a stream, posts beside it, and the session's end.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <string>

#include "platform/testing/eventually.hpp"
#include "tests/e2e/harness.hpp"

namespace e2e {
namespace {

namespace asio = boost::asio;

// An open GET /mcp whose bytes are read as they come.
class EventStream {
 public:
  explicit EventStream(int port) : socket_(io_) {
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    std::string request = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    asio::write(socket_, asio::buffer(request));
  }

  // Reads until the received text holds `needle`; returns everything received so far.
  std::string ReadUntil(const std::string& needle) {
    while (received_.find(needle) == std::string::npos) {
      char buf[4096];
      std::size_t n = socket_.read_some(asio::buffer(buf));
      received_.append(buf, n);
    }
    return received_;
  }

  void Close() { socket_.close(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::string received_;
};

TEST(AgentEndpoint, StreamAnnouncesItsPostAddressAndCarriesTheAnswers) {
  Server server;
  EventStream stream(server.port());
  std::string head = stream.ReadUntil("\n\n");
  EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
  auto at = head.find("event: endpoint\ndata: /message?sessionId=");
  ASSERT_NE(at, std::string::npos) << head;
  std::string rest = head.substr(at + std::string("event: endpoint\ndata: ").size());
  std::string address = rest.substr(0, rest.find('\n'));

  HttpResponse posted = server.PostJson(
      address, R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
  EXPECT_EQ(posted.status, 202);
  EXPECT_TRUE(posted.body.empty());
  std::string all = stream.ReadUntil("\"id\":7");
  EXPECT_NE(all.find("event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"protocolVersion\":\"2024-11-05\""),
            std::string::npos)
      << all;

  // A tool call without a caller reaches the domain and is refused there.
  server.PostJson(address,
                  R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"query","arguments":{"query":"{ users { id } }"}}})");
  all = stream.ReadUntil("\"id\":8");
  EXPECT_NE(all.find("unauthorized: authentication required"), std::string::npos) << all;

  // Once the client leaves, its session is gone.
  stream.Close();
  HttpResponse late;
  (void)platform::testing::Eventually([&] {
    late = server.PostJson(address, R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
    return late.status == 400;
  });
  EXPECT_EQ(late.status, 400);
  EXPECT_NE(late.body.find("-32001"), std::string::npos) << late.body;
}

TEST(AgentEndpoint, PostsThatNameNoOpenSessionAreRefused) {
  Server server;
  struct Case {
    std::string target;
    std::string code;
  };
  const Case cases[] = {{"/message", "-32602"}, {"/message?sessionId=nosuchsession", "-32001"}};
  for (const auto& c : cases) {
    HttpResponse res = server.PostJson(c.target, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(res.status, 400) << c.target;
    EXPECT_NE(res.body.find(c.code), std::string::npos) << c.target << ": " << res.body;
    EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
  }
}

}  // namespace
}  // namespace e2e
