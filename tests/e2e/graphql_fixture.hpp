#pragma once
// A started server over a database seeded by SQL, GraphQL requests over HTTP, and a WebSocket client.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"

namespace e2e {

// The seeded rows (all times "2024-05-01 12:00:00 +0000 UTC"):
//   users 1 admin@example.com (role 1 "admin" with all sixteen codes), 2 bob@example.com (role 2 "member",
//   no codes), 3 carol@example.com (no role); password "secret" for all three;
//   permissions 1..16 "user:update", "user:delete", "note:update", ... "message:delete";
//   task status 1 "open"/"Open"; service 1 "Platform" (description "core", by 1, participant 2);
//   task 1 "first" (by 1, assignee 2, status 1, due 2024-06-01T00:00:00Z, priority "high", service 1),
//   task 2 "second" (by 1, no assignee, no status, priority "low");
//   note 1 "note" (user 1, service 1); message 1 "hello" from 1 to 2.
inline constexpr const char* kSeedTime = "2024-05-01 12:00:00 +0000 UTC";

// Who sends a request: nobody, the admin or bob.
enum class Caller { kNone, kAdmin, kBob };

// One request of a table and the body it must answer.
struct QueryRow {
  const char* name;
  Caller caller;
  const char* query;
  const char* expected;
};

class SeededServer {
 public:
  // env: settings of the server beyond its port.
  explicit SeededServer(std::vector<std::pair<std::string, std::string>> env = {});
  Server& server() { return server_; }
  int port() const { return server_.port(); }

  // Runs SQL on the server's database file.
  void Sql(const std::string& sql) const;
  // The first column of the first row of a query, as text ("" when there is no row).
  std::string SqlValue(const std::string& sql) const;

  // POST /query with {"query":…,"variables":…}; variables is JSON text or empty.
  HttpResponse Post(const std::string& query, const std::string& variables = "",
                    const std::string& token = "") const;
  // The body of Post.
  std::string Graphql(const std::string& query, const std::string& variables = "",
                      const std::string& token = "") const;
  // A bearer token from the login mutation.
  std::string Login(const std::string& email, const std::string& password = "secret") const;

  const std::string& admin() const { return admin_; }
  const std::string& bob() const { return bob_; }
  // The caller's token; empty for nobody.
  const std::string& Token(Caller caller) const;

 private:
  Server server_;
  std::string db_;
  std::string admin_;
  std::string bob_;
};

// JSON text of a string.
std::string Quoted(const std::string& text);
// A response body with its errors sorted: the errors of root fields that run concurrently come in the
// order they happen. Members keep their order.
std::string SortedErrors(const std::string& body);

// One WebSocket connection to /query.
class WsClient {
 public:
  // subprotocol empty: none offered. bearer: an "Authorization: Bearer" header on the upgrade request.
  WsClient(int port, const std::string& subprotocol, const std::string& bearer = "");
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The subprotocol the server chose.
  const std::string& subprotocol() const { return chosen_; }
  void Send(const std::string& text);
  // The next message; "" when the connection closed or nothing came within the limit (a later call
  // still gets the message that was late).
  std::string Receive(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Calls publish until a message arrives (a subscription is registered by the server on its own time,
  // so the first events may come before it); that message, or "".
  std::string ReceiveAfter(const std::function<void()>& publish);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string chosen_;
};

}  // namespace e2e
