// Load over loopback against the real server with a seeded database, each figure beside its reference
// measured in the same run:
//   (a) { tasks { id title createdBy { email } status { code } } } over 1,000 tasks, against the same reads
//       done directly with the JSON written by hand;
//   (b) { users { id } } over 10 users, against the HTTP layer's trivial route on the same cores;
//   (c) createTask, against the same insert and reload done directly;
//   (d) one task event to 1,000 open WebSocket subscribers.
// Usage: graphql_bench [seconds per run, default 5] [subscribers, default 1000] [scenarios, default abcd]
// (environment: KUV_BENCH_SERVER, another server binary to load instead of this build's)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/graphql/bench_support.hpp"
#include "bench/graphql/direct.hpp"
#include "bench/graphql/subscribers.hpp"

namespace bench {
namespace {

constexpr int kServerCores = 8;

struct Reference {
  double ops_per_second = 0;
  double cpu_us_per_op = 0;
};

// Runs op on threads threads, each with a connection of its own, for seconds; throughput and CPU per op.
template <class Op>
Reference RunReference(const std::string& db, int threads, int seconds, const std::vector<int>& cores,
                       Op op) {
  std::atomic<long> ops{0};
  std::atomic<double> cpu{0};
  std::vector<std::thread> workers;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      PinTo(cores);
      Direct direct(db);
      long mine = 0;
      const double cpu_before = ThreadCpuSeconds();
      while (std::chrono::steady_clock::now() < until) {
        op(direct);
        ++mine;
      }
      const double used = ThreadCpuSeconds() - cpu_before;
      double seen = cpu.load();
      while (!cpu.compare_exchange_weak(seen, seen + used)) {
      }
      ops.fetch_add(mine);
    });
  }
  for (auto& w : workers) w.join();
  return {static_cast<double>(ops.load()) / seconds, cpu.load() * 1e6 / static_cast<double>(ops.load())};
}

std::string Body(const std::string& query) { return "{\"query\":" + Quoted(query) + "}"; }

void PrintServer(const char* label, const WrkResult& r, long rss_kib) {
  std::printf(
      "  %-23s %9.0f req/s  p50 %7.2f ms  p90 %7.2f ms  p99 %7.2f ms  CPU %8.1f us/req  switches %5.2f "
      "voluntary + %5.2f other per req  RSS %6ld KiB%s\n",
      label, r.rps(), r.p50_us / 1e3, r.p90_us / 1e3, r.p99_us / 1e3, r.cpu_us_per_request,
      r.voluntary_switches_per_request, r.involuntary_switches_per_request, rss_kib,
      r.errors != 0 ? "  (socket errors)" : "");
}

void PrintReference(const char* label, const Reference& r) {
  std::printf("  %-23s %9.0f ops/s  %46s  CPU %8.1f us/op\n", label, r.ops_per_second, "", r.cpu_us_per_op);
}

struct Setup {
  int seconds;
  Cores cores;
  int load_threads;
};

void RunTaskList(Server& server, const Setup& setup) {
  const std::string tasks = "{ tasks { id title createdBy { email } status { code } } }";
  {
    Direct check(server.db_path());
    const std::string served = server.Post(tasks);
    if (served != check.TaskList()) {
      std::fprintf(stderr, "the reference does not answer like the server:\n%.300s\n%.300s\n", served.c_str(),
                   check.TaskList().c_str());
      std::exit(1);
    }
  }
  std::printf("(a) %s over 1,000 tasks, bearer token\n", tasks.c_str());
  std::vector<std::pair<int, double>> cpu;
  for (int c : {1, 8, 64}) {
    WrkResult r =
        RunWrk(server, Body(tasks), c, std::min(c, setup.load_threads), setup.seconds, setup.cores.load);
    cpu.emplace_back(c, r.cpu_us_per_request);
    PrintServer(("server, " + std::to_string(c) + " connections").c_str(), r, ResidentKiB(server.pid()));
  }
  auto list = [](Direct& d) { (void)d.TaskList(); };
  Reference ref1 = RunReference(server.db_path(), 1, setup.seconds, setup.cores.server, list);
  Reference ref8 = RunReference(server.db_path(), 8, setup.seconds, setup.cores.server, list);
  PrintReference("reference, 1 thread", ref1);
  PrintReference("reference, 8 threads", ref8);
  std::printf("  CPU per request, server / reference (target at most 1.5):");
  for (const auto& [c, us] : cpu) std::printf(" %.2f at %d connections;", us / ref1.cpu_us_per_op, c);
  std::printf("\n\n");
}

void RunUserIds(Server& server, const Setup& setup) {
  const std::string users = "{ users { id } }";
  std::printf("(b) %s over 10 users, bearer token (target: CPU per request at most 2x the trivial route's)\n",
              users.c_str());
  WrkResult r = RunWrk(server, Body(users), 64, setup.load_threads, setup.seconds, setup.cores.load);
  PrintServer("server, 64 connections", r, ResidentKiB(server.pid()));
  // The HTTP layer alone, on the same cores with as many I/O threads, while the server above sits idle.
  WrkResult trivial;
  {
    TrivialServer http(setup.cores.server);
    trivial = RunWrk(http, 64, setup.load_threads, setup.seconds, setup.cores.load);
    PrintServer("trivial route, 64 conns", trivial, ResidentKiB(http.pid()));
  }
  PrintReference("reference, 8 threads", RunReference(server.db_path(), 8, setup.seconds, setup.cores.server,
                                                      [](Direct& d) { (void)d.UserIds(); }));
  std::printf("  CPU per request, server / trivial route (target at most 2): %.2f\n\n",
              r.cpu_us_per_request / trivial.cpu_us_per_request);
}

void RunCreateTask(Server& server, const Setup& setup) {
  const std::string create =
      R"(mutation { createTask(input: {title: "t", content: "c", createdById: 1, priority: "p"}) { id createdBy { email } } })";
  std::printf("(c) createTask, bound by the commit (target at most 1.2x the direct insert and reload)\n");
  WrkResult one = RunWrk(server, Body(create), 1, 1, setup.seconds, setup.cores.load);
  PrintServer("server, 1 connection", one, ResidentKiB(server.pid()));
  WrkResult eight =
      RunWrk(server, Body(create), 8, std::min(8, setup.load_threads), setup.seconds, setup.cores.load);
  PrintServer("server, 8 connections", eight, ResidentKiB(server.pid()));
  Reference insert1 = RunReference(server.db_path(), 1, setup.seconds, setup.cores.server,
                                   [](Direct& d) { (void)d.CreateTask(1); });
  PrintReference("reference, 1 thread", insert1);
  std::printf("  time per create, server / reference: %.2f\n\n",
              one.mean_us / (1e6 / insert1.ops_per_second));
}

void RunSubscribers(Server& server, int subscribers) {
  std::printf(
      "(d) one task event to %d WebSocket subscribers (targets: last within 20 ms, 32 KiB per idle "
      "subscription)\n",
      subscribers);
  FanOut fan = RunFanOut(server, subscribers, 20);
  std::printf(
      "  from the mutation sent: last subscriber %.2f ms (median of %d events; worst %.2f ms), median "
      "subscriber %.2f ms; the mutation's own answer %.2f ms\n",
      fan.last_ms_median, fan.rounds, fan.last_ms_worst, fan.median_ms, fan.mutation_ms);
  std::printf("  from the mutation's answer: last subscriber %.2f ms (median), %.2f ms (worst)\n",
              fan.last_after_answer_ms_median, fan.last_after_answer_ms_worst);
  const double per_connection = static_cast<double>(fan.rss_connected_kib - fan.rss_before_kib) / subscribers;
  const double per_subscription =
      static_cast<double>(fan.rss_subscribed_kib - fan.rss_connected_kib) / subscribers;
  std::printf(
      "  resident memory: %.1f KiB per idle subscription on top of %.1f KiB per idle connection "
      "(%.1f KiB together)\n",
      per_subscription, per_connection, per_subscription + per_connection);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  Setup setup;
  setup.seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int subscribers = argc > 2 ? std::atoi(argv[2]) : 1000;
  const std::string scenarios = argc > 3 ? argv[3] : "abcd";
  setup.cores = SplitCores(kServerCores);
  setup.load_threads =
      setup.cores.load.empty() ? 4 : static_cast<int>(std::min<size_t>(setup.cores.load.size(), 8));

  Server server({.users = 10, .tasks = 1000, .statuses = 5}, setup.cores.server);
  std::printf("kuv over loopback, %d s per run; %s\n", setup.seconds,
              setup.cores.server.empty() ? "no pinning (too few cores)"
                                         : ("server and references on 8 cores, wrk on " +
                                            std::to_string(setup.cores.load.size()) + " others")
                                               .c_str());
  std::printf("resident memory of the idle server: %ld KiB\n\n", ResidentKiB(server.pid()));
  if (scenarios.find('a') != std::string::npos) RunTaskList(server, setup);
  if (scenarios.find('b') != std::string::npos) RunUserIds(server, setup);
  if (scenarios.find('c') != std::string::npos) RunCreateTask(server, setup);
  if (scenarios.find('d') != std::string::npos) RunSubscribers(server, subscribers);
  return 0;
}
