#pragma once
// What the GraphQL load benchmark drives: the real server binary over a database seeded by SQL, the HTTP
// layer's trivial server beside it, GraphQL requests over HTTP, wrk runs, and the server's CPU time, context
// switches and resident memory from /proc.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/child_process.hpp"
#include "platform/testing/port.hpp"
#include "platform/testing/temp_dir.hpp"

namespace bench {

// Cores the server (and the references) run on, and the cores left for the load generator.
struct Cores {
  std::vector<int> server;
  std::vector<int> load;
};
[[nodiscard]] Cores SplitCores(int server_cores);
// Pins the calling thread to cores (nothing when empty).
void PinTo(const std::vector<int>& cores);

struct Seed {
  int users = 10;
  int tasks = 1000;
  int statuses = 5;
  int content_bytes = 0;  // each task's content; 0: a short sentence
};

// The server in a fresh directory over a seeded database: user 1 is "bench@example.com" with password
// "secret"; tasks are created and updated by users i % users, every other one assigned.
class Server {
 public:
  Server(const Seed& seed, const std::vector<int>& cores);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return child_->pid(); }
  const std::string& db_path() const { return db_; }
  const std::string& token() const { return token_; }

  // POST /query; the body of the answer.
  std::string Post(const std::string& query, const std::string& variables = "") const;
  // The token of a login with the seeded password.
  std::string Login(const std::string& email) const;

 private:
  // Declared in this order so the child is killed before its directory goes.
  platform::testing::TempDir dir_;
  std::string db_;
  int port_ = 0;
  std::optional<platform::testing::ChildProcess> child_;
  std::string token_;
};

// The HTTP layer's benchmark server (bench/http) with its one trivial route "/", started the way the server
// is: pinned to the same cores, one I/O thread per core.
class TrivialServer {
 public:
  explicit TrivialServer(const std::vector<int>& cores);
  TrivialServer(const TrivialServer&) = delete;
  TrivialServer& operator=(const TrivialServer&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return child_->pid(); }

 private:
  platform::testing::TempDir dir_;
  int port_ = 0;
  std::optional<platform::testing::ChildProcess> child_;
};

// Seconds of CPU the process has used, all threads.
[[nodiscard]] double CpuSeconds(pid_t pid);
// Context switches of all the process's threads so far: the voluntary ones are its waits and wake-ups.
struct ContextSwitches {
  long voluntary = 0;
  long involuntary = 0;
};
[[nodiscard]] ContextSwitches ContextSwitchesOf(pid_t pid);
// Resident memory in KiB ("VmRSS").
[[nodiscard]] long ResidentKiB(pid_t pid);
// CPU seconds of the calling thread.
[[nodiscard]] double ThreadCpuSeconds();

struct WrkResult {
  long requests = 0;
  long errors = 0;
  double seconds = 0;
  double mean_us = 0;
  long p50_us = 0, p90_us = 0, p99_us = 0, max_us = 0;
  double cpu_us_per_request = 0;  // the server's
  double voluntary_switches_per_request = 0;
  double involuntary_switches_per_request = 0;
  [[nodiscard]] double rps() const { return seconds > 0 ? requests / seconds : 0; }
};

// wrk with request.lua against the server, posting body with its token; the server's CPU and context
// switches per request.
[[nodiscard]] WrkResult RunWrk(const Server& server, const std::string& body, int connections, int threads,
                               int seconds, const std::vector<int>& cores);
// wrk with request.lua sending GET "/" to the trivial route.
[[nodiscard]] WrkResult RunWrk(const TrivialServer& server, int connections, int threads, int seconds,
                               const std::vector<int>& cores);

// An answer of the server to one request of a keep-alive client, and how long it took from the send.
struct Answer {
  int status = 0;  // 0: the connection failed
  std::string body;
  std::chrono::steady_clock::duration took{};
};
// Gives client's next request body after its previous answer (none before the first), or nothing to
// stop that client. Called on the clients' I/O threads, for one client at a time.
using NextBody = std::function<std::optional<std::string>(int client, const Answer* previous)>;
// Keep-alive HTTP/1.1 clients of POST /query, client i with the bearer token tokens[i], on threads
// I/O threads of their own; returns once every client has stopped.
void RunClients(int port, const std::vector<std::string>& tokens, int threads, const NextBody& next);

// JSON text of a string.
[[nodiscard]] std::string Quoted(const std::string& text);

}  // namespace bench
