/*
 * A test builds a TestServer from a function that adds routes, then connects a Client to its
 * port(). The client keeps bytes it has received but not yet handed out in one buffer, which Read,
 * ReadUntil and AtEnd share, so parsed replies and raw reads can be mixed on one connection.
 * Failures surface as exceptions, except in AtEnd and Close, which take error codes instead.
 */
#pragma once
// Test support: a server on a loopback port served by a background thread, and a blocking client that
// speaks raw HTTP so tests see exactly what goes over the wire.
#include <sys/socket.h>
#include <sys/time.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/core/ascii.hpp"

#include "platform/http/server.hpp"

namespace platform::http::testing {

class TestServer {
 public:
  explicit TestServer(const std::function<void(Server&)>& routes, Settings settings = Small())
      : server_(settings) {
    routes(server_);
    // Port 0 lets the system pick a free port, which port() then reports.
    auto listening = server_.Listen("0");
    // Throwing here comes before the thread exists, so there is nothing to join.
    if (!listening) throw std::runtime_error(listening.error().message);
    thread_ = std::thread([this] { (void)server_.Run(); });
  }
  ~TestServer() {
    // Stop has to come first, since join waits for Run to return.
    server_.Stop();
    thread_.join();
  }
  [[nodiscard]] std::uint16_t port() const { return server_.port(); }

  static Settings Small() {
    Settings settings;
    settings.threads = 2;
    return settings;
  }

 private:
  Server server_;
  std::thread thread_;
};

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // A missing header and an empty one both give "".
  [[nodiscard]] std::string Header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? "" : it->second;
  }
};

class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // A broken server fails the test instead of hanging it.
    timeval limit{10, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }

  void Send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

  Reply Read(bool head = false) {
    namespace bhttp = boost::beast::http;
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(64 << 20);
    // The reply to a HEAD request may announce a length but carries no body, so the parser must be
    // told not to wait for one.
    parser.skip(head);
    bhttp::read(socket_, buffer_, parser);
    Reply reply;
    reply.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get()) {
      // emplace keeps the first value when a name is repeated.
      reply.headers.emplace(LowerAscii(field.name_string()), std::string(field.value()));
    }
    reply.body = parser.get().body();
    return reply;
  }

  // Each line in extra_headers must bring its own "\r\n"; the one added here is the blank line
  // that ends the request.
  Reply Get(const std::string& target, const std::string& extra_headers = "") {
    Send("GET " + target + " HTTP/1.1\r\nHost: test\r\n" + extra_headers + "\r\n");
    return Read();
  }

  // Raw bytes up to and including needle.
  std::string ReadUntil(std::string_view needle) {
    while (true) {
      // The view is rebuilt on each pass because prepare may move the buffer. Searching from the
      // start again also finds a needle split between two reads.
      std::string_view have(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      if (auto at = have.find(needle); at != std::string_view::npos) {
        std::string out(have.substr(0, at + needle.size()));
        buffer_.consume(out.size());
        return out;
      }
      boost::system::error_code ec;
      std::size_t n = socket_.read_some(buffer_.prepare(4096), ec);
      if (ec)
        throw std::runtime_error("connection ended before \"" + std::string(needle) + "\": " + ec.message());
      buffer_.commit(n);
    }
  }

  // True once the server has closed the connection and nothing more is waiting.
  bool AtEnd() {
    if (buffer_.size() > 0) return false;
    char byte;
    boost::system::error_code ec;
    // This blocks until a byte or the end arrives, and a byte that does arrive is taken off the
    // stream.
    std::size_t n = socket_.read_some(boost::asio::buffer(&byte, 1), ec);
    return n == 0 && (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset);
  }

  void Close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  // Declared before the socket, which is built on it and must be destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace platform::http::testing
