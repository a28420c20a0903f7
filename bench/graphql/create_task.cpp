/*
 * Drives createTask through the server with wrk, first on one connection and then on eight, and
 * afterwards times the same work done by Direct on one thread. The reference writes to the
 * server's own database file, so the rows of all three runs stay there for whatever runs next. The
 * closing ratio sets the one-connection mean latency against the reference's time per create.
 */
#include "bench/graphql/create_task.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/graphql/direct.hpp"

namespace bench {
namespace {

// Latencies arrive in microseconds and print in milliseconds: a p50 of 400 and a p99 of 1200 show
// as 0.40 ms, 1.20 ms and 3.0x. A p50 of zero prints 0.0x instead of dividing by it.
void Print(const char* label, const WrkResult& r, long rss_kib) {
  std::printf(
      "  %-22s %7.0f req/s  p50 %7.2f ms  p99 %7.2f ms (%.1fx p50)  slowest %7.2f ms  CPU %7.1f us/req  "
      "switches %5.2f voluntary + %5.2f other per req  RSS %6ld KiB%s\n",
      label, r.rps(), r.p50_us / 1e3, r.p99_us / 1e3,
      r.p50_us > 0 ? double(r.p99_us) / double(r.p50_us) : 0.0, r.max_us / 1e3, r.cpu_us_per_request,
      r.voluntary_switches_per_request, r.involuntary_switches_per_request, rss_kib,
      r.errors != 0 ? "  (socket errors)" : "");
}

}  // namespace

void RunCreateTask(const Server& server, int seconds, int load_threads, const Cores& cores) {
  const std::string body =
      "{\"query\":" +
      Quoted(R"(mutation { createTask(input: {title: "t", content: "c", createdById: 1, )"
             R"(priority: "p"}) { id createdBy { email } } })") +
      "}";
  std::printf(
      "(c) createTask, bound by the commit (targets at 8 connections: p99 at most 3x p50, slowest under "
      "100 ms)\n");
  const WrkResult one = RunWrk(server, body, 1, 1, seconds, cores.load);
  Print("server, 1 connection", one, ResidentKiB(server.pid()));
  // wrk refuses more threads than connections, hence the cap at 8.
  const WrkResult eight = RunWrk(server, body, 8, std::min(8, load_threads), seconds, cores.load);
  Print("server, 8 connections", eight, ResidentKiB(server.pid()));

  // The reference: the same insert and reload, one thread on the server's cores.
  long creates = 0;
  std::thread reference([&] {
    PinTo(cores.server);
    Direct direct(server.db_path());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      (void)direct.CreateTask(1);
      ++creates;
    }
  });
  reference.join();
  // Zero creates count as one, which avoids a division by zero; 20,000 creates in 5 s give 250 us.
  const double reference_us = seconds * 1e6 / static_cast<double>(std::max(creates, 1L));
  std::printf("  %-22s %7.0f ops/s  %.1f us per create\n", "reference, 1 thread", creates / double(seconds),
              reference_us);
  std::printf("  time per create at 1 connection, server / reference: %.2f\n\n", one.mean_us / reference_us);
}

}  // namespace bench
