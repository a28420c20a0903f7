// Load over loopback against the real server with a seeded database, each figure beside its reference
// measured in the same run:
//   (a) { tasks { id title createdBy { email } status { code } } } over 1,000 tasks, against the work of
//       the operation done directly (every column, the four associations, a full record per task, the
//       requested fields written by hand), and against the smallest reads that give the same answer;
//   (b) { users { id } } over 10 users, against the HTTP layer's trivial route on the same cores;
//   (c) createTask at 1 and 8 connections, its tail and slowest request, against the same insert and
//       reload done directly (create_task.cpp);
//   (d) one task event to 1,000 and to 10,000 open WebSocket subscribers, and their resident memory;
//   (e) resident memory while one very large query is answered, per byte of the answer (memory.hpp).
// Every wrk run prints the server's context switches per request.
// Usage: graphql_bench [seconds per run, default 5] [subscriber counts, default 1000,10000]
//                      [scenarios, default abcde]
// KUV_BENCH_SERVER names another server binary (another build's, to compare two builds under the same
// load, or a wrapper that runs it under a profiler).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/graphql/bench_support.hpp"
#include "bench/graphql/create_task.hpp"
#include "bench/graphql/direct.hpp"
#include "bench/graphql/memory.hpp"
#include "bench/graphql/subscribers.hpp"
#include "platform/http/server.hpp"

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
    for (const std::string& answer : {check.TaskRecords(), check.TaskList()}) {
      if (served != answer) {
        std::fprintf(stderr, "a reference does not answer like the server:\n%.300s\n%.300s\n", served.c_str(),
                     answer.c_str());
        std::exit(1);
      }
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
  auto records = [](Direct& d) { (void)d.TaskRecords(); };
  auto list = [](Direct& d) { (void)d.TaskList(); };
  Reference full1 = RunReference(server.db_path(), 1, setup.seconds, setup.cores.server, records);
  Reference ref1 = RunReference(server.db_path(), 1, setup.seconds, setup.cores.server, list);
  Reference ref8 = RunReference(server.db_path(), 8, setup.seconds, setup.cores.server, list);
  PrintReference("full records, 1 thread", full1);
  PrintReference("reference, 1 thread", ref1);
  PrintReference("reference, 8 threads", ref8);
  std::printf("  CPU per request, server / full records (target at most 1.5):");
  for (const auto& [c, us] : cpu) std::printf(" %.2f at %d connections;", us / full1.cpu_us_per_op, c);
  std::printf("\n  CPU per request, server / reference:");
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

// Each count on a server of its own, so that one run's freed memory does not flatter the next one's figure.
void RunSubscribers(int subscribers, const Setup& setup) {
  // What the server sets up once, whatever the count (database connections for the callers' checks, the
  // threads' heaps), is not a subscription's cost: a few subscribers come and go first.
  constexpr int kWarmUp = 16;
  Server server({.users = 10, .tasks = 1000, .statuses = 5}, setup.cores.server);
  std::printf(
      "(d) one task event to %d WebSocket subscribers (targets: last within %d ms of the mutation sent, at "
      "most 12 KiB per idle subscription with its connection, measured after %d that came and went)\n",
      subscribers, subscribers > 1000 ? 100 : 20, kWarmUp);
  (void)RunFanOut(server, kWarmUp, 2, setup.cores.load);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  FanOut fan = RunFanOut(server, subscribers, 20, setup.cores.load);
  std::printf(
      "  from the mutation sent: last subscriber %.2f ms (median of %d events; worst %.2f ms), median "
      "subscriber %.2f ms; the mutation's own answer %.2f ms\n",
      fan.last_ms_median, fan.rounds, fan.last_ms_worst, fan.median_ms, fan.mutation_ms);
  std::printf("  from the mutation's answer: last subscriber %.2f ms (median), %.2f ms (worst)\n",
              fan.last_after_answer_ms_median, fan.last_after_answer_ms_worst);
  std::printf("  server CPU per subscriber and event: %.1f us\n", fan.cpu_us_per_delivery);
  const double per_connection = static_cast<double>(fan.rss_connected_kib - fan.rss_before_kib) / subscribers;
  const double per_subscription =
      static_cast<double>(fan.rss_subscribed_kib - fan.rss_connected_kib) / subscribers;
  std::printf(
      "  resident memory: %.1f KiB per idle subscription on top of %.1f KiB per idle connection "
      "(%.1f KiB together)\n\n",
      per_subscription, per_connection, per_subscription + per_connection);
}

std::vector<int> Counts(const std::string& list) {
  std::vector<int> counts;
  for (size_t from = 0; from < list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    counts.push_back(std::atoi(list.substr(from, comma - from).c_str()));
    from = comma + 1;
  }
  return counts;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  // Each subscriber holds a socket here as well as in the server.
  (void)platform::http::RaiseDescriptorLimit();
  Setup setup;
  setup.seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::vector<int> subscribers = Counts(argc > 2 ? argv[2] : "1000,10000");
  const std::string scenarios = argc > 3 ? argv[3] : "abcde";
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
  if (scenarios.find('c') != std::string::npos)
    RunCreateTask(server, setup.seconds, setup.load_threads, setup.cores);
  if (scenarios.find('d') != std::string::npos) {
    for (int n : subscribers) RunSubscribers(n, setup);
  }
  if (scenarios.find('e') != std::string::npos) RunMemory();
  return 0;
}
