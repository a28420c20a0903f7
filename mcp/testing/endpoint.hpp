#pragma once
// For the endpoint's tests and benchmarks: the endpoint over a temporary store behind the caller
// middleware on a loopback port, an event-stream client that reads the chunks as they come, and posts.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/http_middleware.hpp"
#include "graph/testing/domain.hpp"
#include "mcp/server.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/http/testing/loopback.hpp"

extern const std::string_view kKuvSchemaText;  // graph/schema.graphqls

namespace mcp::testing {

inline std::shared_ptr<const platform::graphql::Schema> KuvSchema() {
  static const auto schema = [] {
    auto loaded = platform::graphql::LoadSchema({{"schema.graphqls", std::string(kKuvSchemaText), false}});
    if (!loaded.ok()) throw std::runtime_error(loaded.errors().front().ToString());
    return *loaded;
  }();
  return schema;
}

// The domain the endpoint serves: a resolver over a temporary store, the operation log kept in memory.
using Domain = graph::testing::Domain;

class Endpoint : public Domain {
 public:
  explicit Endpoint(platform::http::Settings settings = platform::http::testing::TestServer::Small())
      : server_(shared_resolver(), KuvSchema()),
        http_(
            [this](platform::http::Server& http) {
              auto with_caller = auth::AuthMiddleware(
                  tokens(), [store = store().store()](std::uint64_t id) { return store.FindUser(id).ok(); });
              http.Handle("/mcp",
                          with_caller([this](platform::http::ResponseWriter w, platform::http::Request r) {
                            server_.ServeHTTP(std::move(w), r);
                          }));
              http.Handle("/message",
                          with_caller([this](platform::http::ResponseWriter w, platform::http::Request r) {
                            server_.HandleMessage(std::move(w), r);
                          }));
            },
            settings) {}

  [[nodiscard]] std::uint16_t port() const { return http_.port(); }
  [[nodiscard]] Server& server() { return server_; }

 private:
  Server server_;  // outlives the HTTP server, whose stop ends every stream
  platform::http::testing::TestServer http_;
};

inline std::string AuthHeader(const std::string& token) {
  return token.empty() ? "" : "Authorization: Bearer " + token + "\r\n";
}

// One GET on "/mcp", read event by event.
class StreamClient {
 public:
  explicit StreamClient(std::uint16_t port, const std::string& token = "") : client_(port) {
    client_.Send("GET /mcp HTTP/1.1\r\nHost: test\r\n" + AuthHeader(token) + "\r\n");
    head_ = client_.ReadUntil("\r\n\r\n");
    auto [type, data] = NextEvent();
    if (type != "endpoint") throw std::runtime_error("first event is " + type);
    endpoint_ = data;
    session_id_ = data.substr(data.find('=') + 1);
  }

  [[nodiscard]] const std::string& head() const { return head_; }
  // "/message?sessionId=..."
  [[nodiscard]] const std::string& endpoint() const { return endpoint_; }
  [[nodiscard]] const std::string& session_id() const { return session_id_; }

  // The type and data of the next event; the frame must be exactly the three lines.
  std::pair<std::string, std::string> NextEvent() {
    while (pending_.find("\n\n") == std::string::npos) {
      std::string size_line = client_.ReadUntil("\r\n");
      const std::size_t size = std::stoul(size_line, nullptr, 16);
      if (size == 0) throw std::runtime_error("stream ended");
      std::string chunk = client_.ReadUntil("\r\n");
      chunk.resize(chunk.size() - 2);
      if (chunk.size() != size) throw std::runtime_error("chunk framing");
      pending_ += chunk;
    }
    const std::size_t end = pending_.find("\n\n");
    std::string frame = pending_.substr(0, end);
    pending_.erase(0, end + 2);
    const std::size_t line = frame.find('\n');
    if (!frame.starts_with("event: ") || line == std::string::npos ||
        frame.compare(line + 1, 6, "data: ") != 0 || frame.find('\n', line + 1) != std::string::npos) {
      throw std::runtime_error("malformed frame: " + frame);
    }
    return {frame.substr(7, line - 7), frame.substr(line + 7)};
  }

  // The JSON of the next "message" event.
  std::string Next() {
    auto [type, data] = NextEvent();
    if (type != "message") throw std::runtime_error("unexpected event " + type);
    return data;
  }

  void Close() { client_.Close(); }
  platform::http::testing::Client& raw() { return client_; }

 private:
  platform::http::testing::Client client_;
  std::string head_;
  std::string endpoint_;
  std::string session_id_;
  std::string pending_;
};

inline platform::http::testing::Reply Post(std::uint16_t port, const std::string& target,
                                           const std::string& body, const std::string& token = "") {
  platform::http::testing::Client client(port);
  client.Send("POST " + target +
              " HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n" + AuthHeader(token) + "\r\n" + body);
  return client.Read();
}

}  // namespace mcp::testing
