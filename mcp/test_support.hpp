#pragma once
// For the endpoint's tests and benchmarks: the endpoint over a temporary store behind the caller
// middleware on a loopback port, an event-stream client that reads the chunks as they come, and posts.
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/auth.hpp"
#include "auth/context.hpp"
#include "auth/http_middleware.hpp"
#include "graph/resolver.hpp"
#include "logging/logging.hpp"
#include "mcp/server.hpp"
#include "models/testing/temp_store.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/http/test_support.hpp"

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

// A resolver over a temporary store, with the operation log kept in memory.
class Domain {
 public:
  Domain()
      : tokens_(std::make_shared<const auth::Tokens>("0123456789abcdef0123456789abcdef")),
        resolver_(std::make_shared<graph::Resolver>(temp_.store(), tokens_)) {
    logging::SetSink([log = log_](std::string_view line) {
      std::lock_guard lock(log->mu);
      log->lines.emplace_back(line);
    });
  }
  ~Domain() { logging::SetSink({}); }
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;

  [[nodiscard]] graph::Resolver& resolver() { return *resolver_; }
  [[nodiscard]] const std::shared_ptr<graph::Resolver>& shared_resolver() const { return resolver_; }
  [[nodiscard]] models::testing::TempStore& store() { return temp_; }
  [[nodiscard]] const std::shared_ptr<const auth::Tokens>& tokens() const { return tokens_; }

  [[nodiscard]] models::User AddUser(std::string email) { return temp_.AddUser(std::move(email)); }
  [[nodiscard]] std::string TokenFor(const models::User& user) const {
    auto token = tokens_->GenerateToken(user);
    if (!token.ok()) throw std::runtime_error(token.error().message);
    return *token;
  }
  // A context whose caller is user, holding the given permission codes.
  [[nodiscard]] static platform::Context As(const models::User& user, std::vector<std::string> codes = {}) {
    return auth::WithUser(platform::Context(), auth::UserContext{user.id, user.email, {}, std::move(codes)});
  }

  // The operation log lines written since the last call.
  std::vector<std::string> TakeLog() {
    std::lock_guard lock(log_->mu);
    return std::exchange(log_->lines, {});
  }

 private:
  struct Log {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  models::testing::TempStore temp_;
  std::shared_ptr<const auth::Tokens> tokens_;
  std::shared_ptr<graph::Resolver> resolver_;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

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
