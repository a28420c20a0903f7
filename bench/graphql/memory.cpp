#include "bench/graphql/memory.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "bench/graphql/bench_support.hpp"

namespace bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

// Starts the peak ("VmHWM") over from what is resident now.
void ResetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

std::string Aliases(int n) {
  std::string query = "{";
  for (int i = 0; i < n; ++i) query += " a" + std::to_string(i) + ": tasks { id title }";
  return query + " }";
}

// POST /query with the server's token, for answers of any size.
std::string PostLarge(const Server& server, const std::string& query) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.port())});
  http::request<http::string_body> req(http::verb::post, "/query", 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  req.set(http::field::authorization, "Bearer " + server.token());
  req.body() = "{\"query\":" + Quoted(query) + "}";
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  http::read(socket, buffer, parser);
  return parser.release().body();
}

void Measure(const char* label, const Seed& seed, int aliases) {
  Server server(seed, {});
  const pid_t pid = server.pid();
  const std::string query = Aliases(aliases);
  // The server's state before: started, seeded, one login answered.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = StatusKiB(pid, "VmRSS");
  ResetPeak(pid);
  const auto start = std::chrono::steady_clock::now();
  std::string answer;
  try {
    answer = PostLarge(server, query);
  } catch (const std::exception& e) {
    // A server that runs out of memory is killed and leaves the connection without an answer.
    std::printf("  %s: no answer (%s); resident %ld KiB at the peak\n", label, e.what(),
                StatusKiB(pid, "VmHWM"));
    return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What the server keeps once it is done with the request.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long peak = StatusKiB(pid, "VmHWM");
  const long after = StatusKiB(pid, "VmRSS");
  // Freed memory beyond the reserve goes back in the server's first quiet second.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const long settled = StatusKiB(pid, "VmRSS");
  const double mb = 1e6 / 1024;  // KiB in a megabyte
  const double growth = static_cast<double>(peak - before) * 1024;
  std::printf(
      "  %s: answer %.1f MB in %.2f s; resident %.1f MB before, peak %.1f MB, %.1f MB after, %.1f MB 3 s after\n",
      label, static_cast<double>(answer.size()) / 1e6, seconds, before / mb, peak / mb, after / mb, settled / mb);
  if (answer.size() < 1000) {
    std::printf("    answer: %s\n", answer.c_str());
  } else {
    std::printf("    resident growth %.1f MB, %.2f per answer byte (target at most 3)\n", growth / 1e6,
                growth / static_cast<double>(answer.size()));
  }
}

}  // namespace

void RunMemory() {
  std::printf("(e) resident memory of the server while it answers one large query, one user with no roles\n");
  Measure("2,000 aliases of tasks { id title } over 1,000 tasks", {.users = 10, .tasks = 1000, .statuses = 5},
          2000);
  const Seed large{.users = 10, .tasks = 4000, .statuses = 5, .content_bytes = 16 << 10};
  Measure("500 aliases over 4,000 tasks of 16 KiB content", large, 500);
  Measure("2,000 aliases over 4,000 tasks of 16 KiB content, past the limit", large, 2000);
  std::printf("\n");
}

}  // namespace bench
