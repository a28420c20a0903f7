/*
 * Starts a server process, waits until it accepts connections, and exchanges single HTTP requests
 * with it over loopback. Server's constructor returns only after both the stderr announcement and
 * the port check have passed, so a test can send at once. Get and PostJson build a request and
 * hand it to Send, which ends in SendHttp; that opens a new connection per call and keeps nothing
 * between calls.
 */
#include "tests/e2e/harness.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <stdexcept>

#include "platform/core/ascii.hpp"

namespace e2e {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpResponse SendHttp(int port, const HttpRequest& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  http::request<http::string_body> req;
  req.method_string(request.method);
  req.target(request.target);
  req.version(11);
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // set replaces a field of the same name, so a caller can override Host, and a name given twice
  // goes out with its last value.
  for (const auto& [k, v] : request.headers) req.set(k, v);
  req.body() = request.body;
  // An empty POST still goes out with "Content-Length: 0"; a GET without a body gets no length
  // field.
  if (!request.body.empty() || request.method == "POST") req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // A HEAD response may carry a Content-Length with no body after it; without skip the read would
  // wait for bytes that never come.
  if (request.method == "HEAD") parser.skip(true);
  http::read(socket, buffer, parser);
  const auto& res = parser.get();
  HttpResponse out;
  out.status = static_cast<int>(res.result_int());
  for (const auto& field : res) {
    // emplace keeps the first value when a header repeats.
    out.headers.emplace(platform::LowerAscii(field.name_string()), std::string(field.value()));
  }
  out.body = res.body();
  // The response is already complete, so a failed shutdown, as when the peer closed first, must
  // not throw.
  beast::error_code ec;
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  return out;
}

Server::Server(std::vector<std::pair<std::string, std::string>> env, DescriptorLimits limits)
    : port_(FreePort()) {
  env.emplace_back("PORT", std::to_string(port_));
  process_ = std::make_unique<ServerProcess>(dir_.path(), std::move(env), limits);
  if (!process_->WaitForStderr("MCP server available at")) {
    throw std::runtime_error("server did not start: " + process_->Stderr());
  }
  // The lines come before the listener opens: wait until it accepts.
  if (!platform::testing::WaitUntilAccepting(port_)) {
    throw std::runtime_error("server never accepted: " + process_->Stderr());
  }
}

HttpResponse Server::Send(const HttpRequest& request) const { return SendHttp(port_, request); }

HttpResponse Server::Get(const std::string& target) const { return Send({"GET", target, {}, ""}); }

HttpResponse Server::PostJson(const std::string& target, const std::string& body,
                              const std::string& bearer) const {
  HttpRequest r{"POST", target, {{"Content-Type", "application/json"}}, body};
  if (!bearer.empty()) r.headers.emplace_back("Authorization", "Bearer " + bearer);
  return Send(r);
}

}  // namespace e2e
