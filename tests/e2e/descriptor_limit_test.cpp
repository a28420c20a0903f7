// The server against a small open-files limit: it takes the hard limit at start, and when even that runs
// out it keeps serving the connections it holds, says so once, and takes new ones as descriptors free up.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"

namespace e2e {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr char kShortage[] = "too many open files";

// Plain keep-alive connections to the server, each holding one of its descriptors once accepted.
class Clients {
 public:
  explicit Clients(int port) : port_(port) {}

  tcp::socket& Open() {
    sockets_.push_back(std::make_unique<tcp::socket>(io_));
    sockets_.back()->connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)});
    return *sockets_.back();
  }
  void OpenIdle(int n) {
    for (int i = 0; i < n; ++i) (void)Open();
  }
  void CloseAll() { sockets_.clear(); }

  static void SendGet(tcp::socket& socket) {
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(socket, asio::buffer(request));
  }
  // The status of the next response on the socket; 0 when none came within the patience of a test.
  int ReadStatus(tcp::socket& socket) {
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    int status = 0;
    http::async_read(socket, buffer, response, [&](beast::error_code ec, std::size_t) {
      if (!ec) status = static_cast<int>(response.result_int());
    });
    io_.restart();
    io_.run_for(std::chrono::seconds(10));
    if (!io_.stopped()) {
      beast::error_code ignored;
      socket.cancel(ignored);
      io_.restart();
      io_.run();
    }
    return status;
  }

 private:
  int port_;
  asio::io_context io_;
  std::vector<std::unique_ptr<tcp::socket>> sockets_;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DescriptorLimit, StartsWithTheHardLimitSoIdleClientsBeyondTheSoftOneShutNobodyOut) {
  Server server({}, {.soft = 64, .hard = 1024});
  Clients clients(server.port());
  clients.OpenIdle(300);
  tcp::socket& last = clients.Open();
  Clients::SendGet(last);
  EXPECT_EQ(clients.ReadStatus(last), 200);
  EXPECT_EQ(server.process().Stderr().find(kShortage), std::string::npos) << server.process().Stderr();
}

TEST(DescriptorLimit, OutOfDescriptorsItServesWhatItHoldsSaysSoOnceAndTakesNewClientsOnceSomeFree) {
  Server server({}, {.soft = 64, .hard = 64});
  Clients clients(server.port());
  tcp::socket& held = clients.Open();
  Clients::SendGet(held);
  ASSERT_EQ(clients.ReadStatus(held), 200);

  clients.OpenIdle(100);
  ASSERT_TRUE(server.process().WaitForStderr(kShortage)) << server.process().Stderr();
  // A connection it already holds is still served.
  Clients::SendGet(held);
  EXPECT_EQ(clients.ReadStatus(held), 200);

  // A newcomer waits in the listen queue until the idle clients go, then gets its answer.
  Clients waiting(server.port());
  tcp::socket& newcomer = waiting.Open();
  Clients::SendGet(newcomer);
  clients.CloseAll();
  EXPECT_EQ(waiting.ReadStatus(newcomer), 200);

  const std::string err = server.process().Stderr();
  EXPECT_EQ(Count(err, kShortage), 1u) << err;
  EXPECT_NE(err.find("http: accept tcp [::]:" + std::to_string(server.port()) +
                     ": too many open files (limit 64); new connections wait until descriptors are free"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace e2e
