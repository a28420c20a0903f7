/*
 * Starts the benchmarked servers as child processes, fills the database, sends load and works out
 * what each request cost. A Server is usable once its constructor has run its chain: start the
 * child, wait for the port, seed by SQL, log in; the token from that login then goes with later
 * posts and wrk runs. Load comes either from RunClients, whose keep-alive clients ask a callback
 * for each next body, or from an external wrk process. For wrk runs, counters from /proc are read
 * before and after, and the difference is divided by the number of requests.
 */
#include "bench/graphql/bench_support.hpp"

#include <sched.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "auth/password.hpp"

namespace bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text belongs to SQLite, so it is copied before sqlite3_free releases it and the
    // exception carries the copy.
    std::string message = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("seed: " + message);
  }
}

void SeedDatabase(const std::string& path, const Seed& seed) {
  // Hashed once and stored for every user, so each seeded email logs in with the same password.
  auto hash = auth::HashPassword("secret");
  if (!hash.ok()) throw std::runtime_error(hash.error().message);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  // The running server works on the same file; if it holds a lock, the statements retry for up to
  // five seconds before failing as busy.
  sqlite3_busy_timeout(db, 5000);
  const std::string t = "'2024-05-01 12:00:00+00:00'";
  std::string sql = "BEGIN;";
  for (int u = 1; u <= seed.users; ++u) {
    const std::string email = u == 1 ? "bench@example.com" : "user" + std::to_string(u) + "@example.com";
    sql += "INSERT INTO users(id, email, password, created_at, updated_at) VALUES (" + std::to_string(u) +
           ", '" + email + "', '" + *hash + "', " + t + ", " + t + ");";
  }
  for (int s = 1; s <= seed.statuses; ++s) {
    sql += "INSERT INTO task_statuses(id, code, label, created_at, updated_at) VALUES (" + std::to_string(s) +
           ", 'status" + std::to_string(s) + "', 'Status', " + t + ", " + t + ");";
  }
  for (int i = 0; i < seed.tasks; ++i) {
    // Ids start at 1, hence the + 1. With 10 users, task 0 is created by user 1 and assigned to
    // user 2, task 1 is created by user 2 and has no assignee, and task 8 goes from user 9 to user
    // 10.
    const std::string user = std::to_string(i % seed.users + 1);
    const std::string assignee = i % 2 == 0 ? std::to_string((i + 1) % seed.users + 1) : "NULL";
    sql +=
        "INSERT INTO tasks(title, content, created_by_id, updated_by_id, assignee_id, status_id, priority, "
        "created_at, updated_at) VALUES ('task " +
        std::to_string(i) + "', 'some content for the task', " + user + ", " + user + ", " + assignee + ", " +
        std::to_string(i % seed.statuses + 1) + ", 'normal', " + t + ", " + t + ");";
  }
  // hex() writes two digits for each zero byte, and replace turns every '0' into 'x'. The halving
  // rounds up, so 100 gives 50 bytes and 100 characters, while 5 gives 3 bytes and 6 characters.
  if (seed.content_bytes > 0) {
    sql += "UPDATE tasks SET content = replace(hex(zeroblob(" + std::to_string((seed.content_bytes + 1) / 2) +
           ")), '0', 'x');";
  }
  sql += "COMMIT;";
  Exec(db, sql);
  sqlite3_close(db);
}

// One blocking request on a connection of its own, closed on return. Connection and transfer
// errors throw, but the HTTP status is not looked at: the body comes back whatever it was.
std::string PostTo(int port, const std::string& body, const std::string& token) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  http::request<http::string_body> req(http::verb::post, "/query", 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  // Login passes an empty token, as it has none yet, and so sends no authorization header.
  if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
  req.body() = body;
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return res.body();
}

// One keep-alive client: connect once, then post and read until next gives no body.
class KeepAlive : public std::enable_shared_from_this<KeepAlive> {
 public:
  KeepAlive(asio::io_context& io, int client, const std::string& token, const NextBody& next)
      : stream_(io), client_(client), token_(token), next_(next) {}

  // The object must already be owned by a shared_ptr, or shared_from_this throws. Each pending
  // handler holds self, which keeps the client alive after RunClients drops its own pointer.
  void Start(int port) {
    auto self = shared_from_this();
    stream_.async_connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
                          [self](beast::error_code ec) {
                            if (ec) return self->Failed();
                            self->Send(self->next_(self->client_, nullptr));
                          });
  }

 private:
  void Send(std::optional<std::string> body) {
    // With no new operation started, the last handler lets go of self and the client is destroyed,
    // closing its connection. An io_context whose clients have all stopped runs out of work, and
    // its run() returns.
    if (!body.has_value()) return;
    req_ = {http::verb::post, "/query", 11};
    req_.set(http::field::host, "127.0.0.1");
    req_.set(http::field::content_type, "application/json");
    req_.set(http::field::authorization, "Bearer " + token_);
    req_.body() = std::move(*body);
    req_.prepare_payload();
    // Taken before the write, so the measured time covers sending the request as well as reading
    // the whole answer.
    sent_ = std::chrono::steady_clock::now();
    auto self = shared_from_this();
    http::async_write(stream_, req_, [self](beast::error_code ec, std::size_t) {
      if (ec) return self->Failed();
      // The response object is reused, so the previous answer's headers and body are cleared
      // before the next one is read into it.
      self->res_ = {};
      http::async_read(self->stream_, self->buffer_, self->res_, [self](beast::error_code ec, std::size_t) {
        if (ec) return self->Failed();
        Answer answer{static_cast<int>(self->res_.result_int()), std::move(self->res_.body()),
                      std::chrono::steady_clock::now() - self->sent_};
        // The answer lives on this handler's stack: the callback may use the pointer only during
        // the call and must copy what it wants to keep.
        self->Send(self->next_(self->client_, &answer));
      });
    });
  }

  // The client stops with the failure on record; the caller counts it as an error.
  void Failed() {
    Answer answer{0, {}, std::chrono::steady_clock::now() - sent_};
    (void)next_(client_, &answer);
  }

  beast::tcp_stream stream_;
  int client_;
  // Both references point at the arguments of RunClients, which stay valid because it joins its
  // threads before returning.
  const std::string& token_;
  const NextBody& next_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
  // Kept across requests, since a read may take in more bytes than one message needs and the rest
  // belongs to the next read.
  beast::flat_buffer buffer_;
  std::chrono::steady_clock::time_point sent_;
};

// A plain text search, not a JSON parse: it takes the first "key":" written without blanks and
// returns what follows up to the next quote, with escapes left as they are. From {"token":"abc"}
// the key token gives abc; a missing key gives an empty string, which Login treats as failure.
std::string Field(const std::string& text, const std::string& key) {
  const std::string marker = "\"" + key + "\":\"";
  const size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  const size_t from = at + marker.size();
  return text.substr(from, text.find('"', from) - from);
}

std::string CoreList(const std::vector<int>& cores) {
  std::string out;
  for (int c : cores) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

}  // namespace

// Starts from the cores this process is allowed to use, which may be fewer than the machine has.
// With cores 0 to 7 allowed and server_cores 4, the server gets 0 to 3 and the load 4 to 7. With
// only 5 allowed, 5 < 4 + 2 leaves both lists empty, and empty lists mean no pinning in PinTo and
// no taskset for wrk.
Cores SplitCores(int server_cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> all;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) all.push_back(c);
  }
  Cores cores;
  // Pinning only pays when the load generator keeps cores of its own.
  if (static_cast<int>(all.size()) < server_cores + 2) return cores;
  cores.server.assign(all.begin(), all.begin() + server_cores);
  cores.load.assign(all.begin() + server_cores, all.end());
  return cores;
}

void PinTo(const std::vector<int>& cores) {
  if (cores.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cores) CPU_SET(c, &set);
  // Pid 0 means the calling thread. Threads it creates later inherit the mask, and the mask also
  // survives an exec.
  sched_setaffinity(0, sizeof set, &set);
}

namespace {

// Another build's server may be measured with the same driver, for figures before and after, or the server
// run under a profiler's wrapper; empty counts as unset.
const char* ServerBinary() {
  const char* binary = std::getenv("KUV_BENCH_SERVER");
  return binary == nullptr || *binary == '\0' ? KUV_SERVER_BINARY : binary;
}

// Waits until the child accepts on the port; throws after about ten seconds.
void WaitForPort(int port) {
  if (!platform::testing::WaitUntilAccepting(port, std::chrono::seconds(10)))
    throw std::runtime_error("the server did not start");
}

}  // namespace

Server::Server(const Seed& seed, const std::vector<int>& cores)
    : dir_("kuv-bench-"), db_(dir_.File("kuv.db")), port_(platform::testing::FreePort()) {
  child_.emplace(ServerBinary(), dir_.path().string(),
                 platform::testing::Environment{{"PORT", std::to_string(port_)},
                                                {"KUV_TOKEN_SECRET", "bench-signing-key-bench-signing-key"}},
                 ".", platform::testing::DescriptorLimits{}, [&cores] {
                   PinTo(cores);
                   // The operation log is part of the cost but not of the figures.
                   if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
                 });
  // The order matters: seeding needs the tables, which nothing here creates, so the server has to
  // be up first, and the login needs the seeded user.
  WaitForPort(port_);
  SeedDatabase(db_, seed);
  token_ = Login("bench@example.com");
}

std::string Server::Post(const std::string& query, const std::string& variables) const {
  std::string body = "{\"query\":" + Quoted(query);
  // The variables are inserted as they are, so they must already be a JSON object; only the query
  // is quoted here.
  if (!variables.empty()) body += ",\"variables\":" + variables;
  return PostTo(port_, body + "}", token_);
}

std::string Server::Login(const std::string& email) const {
  const std::string body = PostTo(
      port_,
      "{\"query\":" +
          Quoted("mutation { login(email: " + Quoted(email) + ", password: \"secret\") { token } }") + "}",
      "");
  std::string token = Field(body, "token");
  if (token.empty()) throw std::runtime_error("login failed: " + body);
  return token;
}

void RunClients(int port, const std::vector<std::string>& tokens, int threads, const NextBody& next) {
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int t = 0; t < threads; ++t) contexts.push_back(std::make_unique<asio::io_context>());
  // Clients are dealt out in turn: with 2 threads, clients 0, 2 and 4 share the first context, 1
  // and 3 the second. threads must be at least 1 if there are tokens.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    auto client =
        std::make_shared<KeepAlive>(*contexts[i % contexts.size()], static_cast<int>(i), tokens[i], next);
    client->Start(port);
  }
  std::vector<std::thread> loops;
  // Runs only after every client has started its connect, since run() returns at once on a context
  // without work. One thread per context keeps a client's handlers from overlapping, but next is
  // called from several threads at once for different clients.
  for (auto& io : contexts) loops.emplace_back([&io] { io->run(); });
  for (auto& loop : loops) loop.join();
}

TrivialServer::TrivialServer(const std::vector<int>& cores)
    : dir_("kuv-bench-trivial-"), port_(platform::testing::FreePort()) {
  child_.emplace(KUV_TRIVIAL_SERVER_BINARY, dir_.path().string(),
                 platform::testing::Environment{{"PORT", std::to_string(port_)}}, ".",
                 platform::testing::DescriptorLimits{}, [&cores] { PinTo(cores); });
  WaitForPort(port_);
}

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  // The text now begins at field 3, the state. Skipping fields 3 to 13 leaves utime (14) and stime
  // (15), both in clock ticks: at 100 ticks a second, 250 + 50 gives 3.0 seconds.
  for (int i = 3; i < 14; ++i) fields >> skip;
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ContextSwitches ContextSwitchesOf(pid_t pid) {
  ContextSwitches sum;
  std::error_code ec;
  // Sums over the threads alive now; one that has ended no longer has an entry. If the directory
  // cannot be opened, ec takes the error and the sums stay zero.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      // Matches only at the start of the line, so the nonvoluntary line, which contains the same
      // words, is not counted here too. 24 and 27 are the lengths of the two labels.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum.voluntary += std::stol(line.substr(24));
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) sum.involuntary += std::stol(line.substr(27));
    }
  }
  return sum;
}

long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  // Reached when the process is gone or its status has no VmRSS line.
  return 0;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {

// wrk with request.lua: a POST of body with the token, or a GET when body is empty.
WrkResult RunWrkAt(pid_t pid, int port, const std::string& path, const std::string& body,
                   const std::string& token, int connections, int threads, int seconds,
                   const std::vector<int>& cores) {
  // The environment carries body and token to the script through popen, which spares quoting JSON
  // for the shell. Both are set on every run, even when empty, so nothing remains from the run
  // before.
  setenv("KUV_BENCH_BODY", body.c_str(), 1);
  setenv("KUV_BENCH_TOKEN", token.c_str(), 1);
  std::string command;
  if (!cores.empty()) command = "taskset -c " + CoreList(cores) + " ";
  command += "wrk -t " + std::to_string(threads) + " -c " + std::to_string(connections) + " -d " +
             std::to_string(seconds) + "s -s " KUV_BENCH_LUA " http://127.0.0.1:" + std::to_string(port) +
             path;
  const double cpu_before = CpuSeconds(pid);
  const ContextSwitches switches_before = ContextSwitchesOf(pid);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run wrk");
  WrkResult r;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    long duration_us = 0;
    // Only a line giving all eight numbers sets the duration. 10000000 microseconds become 10
    // seconds.
    if (std::sscanf(line, "RESULT %ld %ld %ld %lf %ld %ld %ld %ld", &r.requests, &r.errors, &duration_us,
                    &r.mean_us, &r.p50_us, &r.p90_us, &r.p99_us, &r.max_us) == 8) {
      r.seconds = static_cast<double>(duration_us) / 1e6;
    }
  }
  // pclose waits for wrk to end, so the second readings cover the whole run. Refusing zero
  // requests also protects the divisions below.
  if (pclose(pipe) != 0 || r.requests == 0) throw std::runtime_error("wrk failed: " + command);
  const double requests = static_cast<double>(r.requests);
  // 2 seconds of server CPU over 100000 requests come to 20 microseconds each.
  r.cpu_us_per_request = (CpuSeconds(pid) - cpu_before) * 1e6 / requests;
  const ContextSwitches switches_after = ContextSwitchesOf(pid);
  r.voluntary_switches_per_request =
      static_cast<double>(switches_after.voluntary - switches_before.voluntary) / requests;
  r.involuntary_switches_per_request =
      static_cast<double>(switches_after.involuntary - switches_before.involuntary) / requests;
  return r;
}

}  // namespace

WrkResult RunWrk(const Server& server, const std::string& body, int connections, int threads, int seconds,
                 const std::vector<int>& cores) {
  return RunWrkAt(server.pid(), server.port(), "/query", body, server.token(), connections, threads, seconds,
                  cores);
}

WrkResult RunWrk(const TrivialServer& server, int connections, int threads, int seconds,
                 const std::vector<int>& cores) {
  return RunWrkAt(server.pid(), server.port(), "/", "", "", connections, threads, seconds, cores);
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash must be escaped as well as the quote, or one at the end of the text would
    // swallow the closing quote.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace bench
