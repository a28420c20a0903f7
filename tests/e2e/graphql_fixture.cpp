/*
 * Starts a server, fills its database from outside by SQL and then talks to it only as a client
 * would, over HTTP and WebSocket. The SeededServer constructor sets the order: the server comes
 * up, the seed goes into its kuv.db through a separate SQLite connection, and the admin and bob
 * log in for the tokens that tests pass along. HTTP requests all pass through Post. WsClient has
 * no thread of its own: its reads advance only while a caller is inside Receive.
 */
#include "tests/e2e/graphql_fixture.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "auth/password.hpp"
#include "platform/core/escape.hpp"

namespace e2e {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Builds the seed as one transaction, so the running server sees either none of the rows or all of
// them. Rows come after the ones they refer to: users and roles first, then services and statuses,
// then the tasks and notes that point at them. No table is created here, so the schema must exist
// already.
std::string SeedSql(const std::string& hash) {
  // The quotes are part of the value, so it is pasted into the statements bare, while the email
  // and hash get theirs at the place of use.
  const std::string t = "'2024-05-01 12:00:00+00:00'";
  std::string sql = "BEGIN;";
  for (const auto& [id, email] : std::vector<std::pair<int, std::string>>{
           {1, "admin@example.com"}, {2, "bob@example.com"}, {3, "carol@example.com"}}) {
    sql += "INSERT INTO users(id, email, password, created_at, updated_at) VALUES (" + std::to_string(id) +
           ", '" + email + "', '" + hash + "', " + t + ", " + t + ");";
  }
  sql +=
      "INSERT INTO roles(id, name, description) VALUES (1, 'admin', 'all rights'), (2, 'member', 'no "
      "rights');";
  sql += "INSERT INTO user_roles VALUES (1, 1), (2, 2);";
  // Ids follow the loop order, two for each entity: "user:update" is 1, "user:delete" 2,
  // "note:update" 3, up to "message:delete" at 16. Inserting an entity anywhere but at the end
  // shifts the ids after it. Every code goes to role 1, none to role 2.
  int id = 1;
  for (const char* entity :
       {"user", "note", "role", "permission", "service", "task", "taskstatus", "message"}) {
    for (const char* action : {"update", "delete"}) {
      sql += "INSERT INTO permissions(id, code, description) VALUES (" + std::to_string(id) + ", '" + entity +
             ":" + action + "', '');";
      sql += "INSERT INTO role_permissions VALUES (1, " + std::to_string(id) + ");";
      ++id;
    }
  }
  sql += "INSERT INTO task_statuses(id, code, label, created_at, updated_at) VALUES (1, 'open', 'Open', " +
         t + ", " + t + ");";
  sql +=
      "INSERT INTO services(id, name, description, created_by_id, created_at, updated_at) VALUES (1, "
      "'Platform', "
      "'core', 1, " +
      t + ", " + t + ");";
  sql += "INSERT INTO service_participants VALUES (1, 2);";
  // Task 2 leaves service, assignee, status and due date NULL, so queries over both tasks meet the
  // filled and the absent case.
  sql +=
      "INSERT INTO tasks(id, title, content, service_id, created_by_id, updated_by_id, assignee_id, "
      "status_id, "
      "due_date, priority, created_at, updated_at) VALUES (1, 'first', 'do it', 1, 1, 1, 2, 1, "
      "'2024-06-01 00:00:00+00:00', 'high', " +
      t + ", " + t +
      "), (2, 'second', '', NULL, 1, 1, NULL, NULL, NULL, "
      "'low', " +
      t + ", " + t + ");";
  sql +=
      "INSERT INTO notes(id, title, content, user_id, service_id, created_at, updated_at) VALUES (1, 'note', "
      "'text', 1, 1, " +
      t + ", " + t + ");";
  sql +=
      "INSERT INTO messages(id, sender_id, content, sent_at, created_at, updated_at) VALUES (1, 1, "
      "'hello', " +
      t + ", " + t + ", " + t + ");";
  sql += "INSERT INTO message_receivers VALUES (1, 2);";
  sql += "COMMIT;";
  return sql;
}

// A connection held for one Sql or SqlValue call and closed when that scope ends, also by an
// exception.
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    // The server process has the same file open; a lock it holds is waited out for up to five
    // seconds instead of failing the call at once.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Db() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::string Quoted(const std::string& text) {
  std::string out;
  platform::AppendQuoted(out, text, platform::escapes::kJson);
  return out;
}

// Sorts by the whole JSON text of each error. A body that is not JSON or has no errors comes back
// byte for byte; one with errors is written anew in compact form, so expected texts must be
// compact too.
std::string SortedErrors(const std::string& body) {
  auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("errors")) return body;
  auto& errors = parsed["errors"];
  std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
  return parsed.dump();
}

SeededServer::SeededServer(std::vector<std::pair<std::string, std::string>> env)
    : server_(std::move(env)), db_(server_.dir() + "/kuv.db") {
  auto hash = auth::HashPassword("secret");
  if (!hash.ok()) throw std::runtime_error(hash.error().message);
  // Seeding has to precede the logins, which look for these users. The path in db_ could be built
  // from server_ because server_ is declared first.
  Sql(SeedSql(*hash));
  admin_ = Login("admin@example.com");
  bob_ = Login("bob@example.com");
}

// Runs several statements in one go and stops at the first that fails. If that happens inside the
// seed's transaction, closing the connection rolls it back.
void SeededServer::Sql(const std::string& sql) const {
  Db db(db_);
  char* error = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("seed failed: " + message);
  }
}

std::string SeededServer::SqlValue(const std::string& sql) const {
  Db db(db_);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    // The text belongs to the statement, so it is copied before sqlite3_finalize. A NULL column
    // leaves "" just as a missing row does.
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text != nullptr) out = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  return out;
}

HttpResponse SeededServer::Post(const std::string& query, const std::string& variables,
                                const std::string& token) const {
  // The query is escaped into a JSON string, but variables are pasted as they are: `{"e":1}` gives
  // `{"query":"…","variables":{"e":1}}`.
  std::string body = "{\"query\":" + Quoted(query);
  if (!variables.empty()) body += ",\"variables\":" + variables;
  body += "}";
  return server_.PostJson("/query", body, token);
}

std::string SeededServer::Graphql(const std::string& query, const std::string& variables,
                                  const std::string& token) const {
  return Post(query, variables, token).body;
}

const std::string& SeededServer::Token(Caller caller) const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string none;
  return caller == Caller::kAdmin ? admin_ : caller == Caller::kBob ? bob_ : none;
}

std::string SeededServer::Login(const std::string& email, const std::string& password) const {
  const std::string body =
      Graphql("mutation ($e: String!, $p: String!) { login(email: $e, password: $p) { token } }",
              "{\"e\":" + Quoted(email) + ",\"p\":" + Quoted(password) + "}");
  auto parsed = nlohmann::json::parse(body);
  // Covers both a null "data" and a missing one, since operator[] adds a null for an absent key.
  if (!parsed["data"].is_object()) throw std::runtime_error("login failed: " + body);
  return parsed["data"]["login"]["token"].get<std::string>();
}

struct WsClient::Impl {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
  // One read stays pending across calls of Receive until its message is taken.
  bool reading = false;
  // Empty while the read is pending; once set, an error code of zero means a message is in the
  // buffer.
  std::optional<beast::error_code> done;
  beast::flat_buffer buffer;
};

WsClient::WsClient(int port, const std::string& subprotocol, const std::string& bearer)
    : impl_(std::make_unique<Impl>()) {
  impl_->ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  // Must be set before the handshake, as it adds the headers to the upgrade request.
  impl_->ws.set_option(websocket::stream_base::decorator([subprotocol, bearer](websocket::request_type& req) {
    if (!subprotocol.empty()) req.set(beast::http::field::sec_websocket_protocol, subprotocol);
    if (!bearer.empty()) req.set(beast::http::field::authorization, "Bearer " + bearer);
  }));
  websocket::response_type response;
  impl_->ws.handshake(response, "127.0.0.1:" + std::to_string(port), "/query");
  chosen_ = std::string(response[beast::http::field::sec_websocket_protocol]);
  impl_->ws.text(true);
}

// Drops the TCP connection without a closing handshake; tests that want one call Close first.
WsClient::~WsClient() {
  beast::error_code ignored;
  impl_->ws.next_layer().close(ignored);
}

void WsClient::Send(const std::string& text) { impl_->ws.write(asio::buffer(text)); }

// When the limit passes, `reading` stays true and the read stays open, so the next call skips
// async_read and just waits on; a WebSocket stream allows only one read at a time.
std::string WsClient::Receive(std::chrono::milliseconds limit) {
  Impl& d = *impl_;
  if (!d.reading) {
    d.reading = true;
    d.done.reset();
    d.buffer.clear();
    d.ws.async_read(d.buffer, [&d](beast::error_code ec, std::size_t) { d.done = ec; });
  }
  // Without the restart, a context that ran out of work in an earlier call would return from
  // run_for immediately.
  d.io.restart();
  d.io.run_for(limit);
  if (!d.done) return "";
  d.reading = false;
  if (*d.done) return "";
  return beast::buffers_to_string(d.buffer.data());
}

// Publishes up to 20 times, waiting at most a second after each, so publish must bear being
// repeated.
std::string WsClient::ReceiveAfter(const std::function<void()>& publish) {
  // A second event could follow a late first one, so each attempt waits well beyond a delivery's time.
  for (int attempt = 0; attempt < 20; ++attempt) {
    publish();
    std::string message = Receive(std::chrono::seconds(1));
    if (!message.empty()) return message;
  }
  return "";
}

void WsClient::Close() {
  beast::error_code ignored;
  impl_->ws.close(websocket::close_code::normal, ignored);
}

}  // namespace e2e
