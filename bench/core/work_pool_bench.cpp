// Our work pool beside boost::asio::thread_pool under the server's patterns: (1) small independent jobs
// posted from four threads; (2) one caller fanning a batch of 1-20 us jobs out and joining it; (3) request
// jobs posted from I/O threads that fan out from inside the pool, where a join that only waits holds a
// worker and can stall the pool; (4) one thread handing a burst of short jobs over at once, as an event
// fanned out to its subscribers does, one by one and (ours) in a batch. asio's joins post the jobs and wait
// on a count. Each line gives throughput, latency p50/p99 and context switches per job (the whole
// process's, from getrusage, voluntary + involuntary). Rounds alternate the pools so that the machine's
// noise falls on both; the spread is that of throughput across rounds.
// Usage: work_pool_bench [rounds=5] [seconds per round=0.2] [parts=1234]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/core/memory.hpp"
#include "platform/core/work_pool.hpp"

namespace {

namespace asio = boost::asio;

// A join of asio's that waits this long is taken as stalled: its jobs take at most 20 us.
constexpr auto kStall = std::chrono::milliseconds(1000);

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Spin(std::int64_t ns) {
  const std::int64_t end = NowNs() + ns;
  while (NowNs() < end) {
  }
}

// 1 to 20 us, from a hash of the job's number, so that both pools get the same jobs.
std::int64_t JobNs(std::uint64_t seed) {
  seed ^= seed >> 33;
  seed *= 0xff51afd7ed558ccdULL;
  seed ^= seed >> 33;
  return static_cast<std::int64_t>(1 + seed % 20) * 1000;
}
constexpr double kMeanJobUs = 10.5;

struct Switches {
  long voluntary = 0;
  long involuntary = 0;
};

Switches ReadSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// What a join waits on when its caller cannot help: the jobs left.
class Countdown {
 public:
  explicit Countdown(std::size_t n) : left_(n) {}

  void Done() {
    if (left_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard lock(mu_);
    finished_ = true;
    cv_.notify_all();
  }

  [[nodiscard]] bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [this] { return finished_; });
  }

 private:
  std::atomic<std::size_t> left_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool finished_ = false;
};

class Ours {
 public:
  explicit Ours(std::size_t threads) : pool_(threads) {}

  template <class F>
  void Post(F&& job) {
    pool_.Submit(std::forward<F>(job));
  }

  [[nodiscard]] bool FanOut(std::size_t n, std::function<void(std::size_t)> job) {
    pool_.RunGroup(n, job);
    return true;
  }

 private:
  platform::WorkPool pool_;
};

class Asio {
 public:
  explicit Asio(std::size_t threads) : pool_(threads) {}
  ~Asio() { pool_.join(); }

  template <class F>
  void Post(F&& job) {
    asio::post(pool_, std::forward<F>(job));
  }

  // False when the join stalled. The jobs hold what they use, so those still queued then run harmlessly
  // once workers are free again.
  [[nodiscard]] bool FanOut(std::size_t n, std::function<void(std::size_t)> job) {
    struct State {
      State(std::size_t count, std::function<void(std::size_t)> fn) : done(count), job(std::move(fn)) {}
      Countdown done;
      std::function<void(std::size_t)> job;
    };
    auto state = std::make_shared<State>(n, std::move(job));
    for (std::size_t i = 0; i < n; ++i) {
      asio::post(pool_, [state, i] {
        state->job(i);
        state->done.Done();
      });
    }
    return state->done.Wait(kStall);
  }

 private:
  asio::thread_pool pool_;
};

// One round of one pool.
struct Round {
  double seconds = 0;
  std::size_t units = 0;  // joins, requests or bursts; jobs in (1)
  std::size_t jobs = 0;
  std::vector<double> latency_us;
  std::vector<double> extra_us;
  Switches switches;
  bool stalled = false;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The rounds of one pool in one setting.
class Figures {
 public:
  explicit Figures(std::string name) : name_(std::move(name)) {}

  void Add(Round round) {
    if (round.stalled) {
      ++stalled_;
      return;
    }
    rates_.push_back(static_cast<double>(round.units) / round.seconds);
    latency_.insert(latency_.end(), round.latency_us.begin(), round.latency_us.end());
    extra_.insert(extra_.end(), round.extra_us.begin(), round.extra_us.end());
    switches_.voluntary += round.switches.voluntary;
    switches_.involuntary += round.switches.involuntary;
    jobs_ += round.jobs;
  }

  void Print(const char* unit, const char* extra = nullptr) const {
    std::printf("    %-12s", name_.c_str());
    if (rates_.empty()) {
      std::printf("stalled in every round (a join waited %lld ms)\n", static_cast<long long>(kStall.count()));
      return;
    }
    const double median = Percentile(rates_, 0.5);
    const double low = *std::min_element(rates_.begin(), rates_.end());
    const double high = *std::max_element(rates_.begin(), rates_.end());
    const double jobs = static_cast<double>(jobs_);
    std::printf("%10.0f %s/s (%3.0f%%..%+3.0f%%)  p50 %8.1f us  p99 %8.1f us  cs/job %.3f+%.3f", median, unit,
                100 * (low / median - 1), 100 * (high / median - 1), Percentile(latency_, 0.5),
                Percentile(latency_, 0.99), static_cast<double>(switches_.voluntary) / jobs,
                static_cast<double>(switches_.involuntary) / jobs);
    if (extra != nullptr) std::printf("  %s p50 %.1f us", extra, Percentile(extra_, 0.5));
    if (stalled_ > 0) std::printf("  stalled in %zu of %zu rounds", stalled_, stalled_ + rates_.size());
    std::printf("\n");
  }

 private:
  std::string name_;
  std::vector<double> rates_;
  std::vector<double> latency_;
  std::vector<double> extra_;
  Switches switches_;
  std::size_t jobs_ = 0;
  std::size_t stalled_ = 0;
};

// Measures body, which fills in the units, jobs and samples of round.
template <class Body>
Round Measure(Body&& body) {
  Round round;
  const Switches before = ReadSwitches();
  const std::int64_t start = NowNs();
  body(round);
  round.seconds = static_cast<double>(NowNs() - start) / 1e9;
  const Switches after = ReadSwitches();
  round.switches = {after.voluntary - before.voluntary, after.involuntary - before.involuntary};
  return round;
}

// (1) total jobs of job_ns each, posted from four threads; the latency is from post to start, of every
// sixteenth job.
template <class Pool>
Round Independent(std::size_t workers, std::int64_t job_ns, std::size_t total) {
  constexpr std::size_t kPosters = 4;
  constexpr std::size_t kSampleEvery = 16;
  Pool pool(workers);
  std::vector<double> latency(total / kSampleEvery);
  Countdown done(total);
  std::latch go(kPosters + 1);
  std::vector<std::thread> posters;
  for (std::size_t k = 0; k < kPosters; ++k) {
    posters.emplace_back([&, k] {
      go.arrive_and_wait();
      for (std::size_t i = k; i < total; i += kPosters) {
        pool.Post([&latency, &done, job_ns, i, posted = NowNs()] {
          if (i % kSampleEvery == 0 && i / kSampleEvery < latency.size()) {
            latency[i / kSampleEvery] = static_cast<double>(NowNs() - posted) / 1e3;
          }
          Spin(job_ns);
          done.Done();
        });
      }
    });
  }
  Round round = Measure([&](Round& r) {
    go.arrive_and_wait();
    if (!done.Wait(std::chrono::minutes(1))) r.stalled = true;
    r.units = r.jobs = total;
  });
  for (auto& poster : posters) poster.join();
  round.latency_us = std::move(latency);
  return round;
}

// (2) one caller fanning out n jobs and joining them, again and again; the latency is per join.
template <class Pool>
Round Joins(std::size_t workers, std::size_t n, double seconds) {
  Pool pool(workers);
  return Measure([&](Round& round) {
    const std::int64_t end = NowNs() + static_cast<std::int64_t>(seconds * 1e9);
    for (std::uint64_t join = 0; NowNs() < end; ++join) {
      const std::uint64_t base = join * n;
      const std::int64_t start = NowNs();
      const bool ok = pool.FanOut(n, [base](std::size_t i) { Spin(JobNs(base + i)); });
      round.latency_us.push_back(static_cast<double>(NowNs() - start) / 1e3);
      ++round.units;
      round.jobs += n;
      if (!ok) {
        round.stalled = true;
        return;
      }
    }
  });
}

// (3) io_threads threads each posting a request job and waiting for it, again and again; the request job
// fans out n jobs on the pool and joins them. The latency is per request.
template <class Pool>
Round Requests(std::size_t workers, std::size_t io_threads, std::size_t n, double seconds) {
  Pool pool(workers);
  std::atomic<bool> stop{false};
  std::atomic<bool> stalled{false};
  std::vector<Round> per_thread(io_threads);
  Round round = Measure([&](Round&) {
    const std::int64_t end = NowNs() + static_cast<std::int64_t>(seconds * 1e9);
    std::vector<std::thread> io;
    for (std::size_t k = 0; k < io_threads; ++k) {
      io.emplace_back([&, k] {
        Round& mine = per_thread[k];
        for (std::uint64_t seq = 0; !stop.load() && NowNs() < end; ++seq) {
          const std::uint64_t base = (static_cast<std::uint64_t>(k) << 40) | (seq * n);
          auto answered = std::make_shared<Countdown>(1);
          const std::int64_t start = NowNs();
          pool.Post([&pool, &stop, &stalled, answered, base, n] {
            if (!stop.load() && !pool.FanOut(n, [base](std::size_t i) { Spin(JobNs(base + i)); })) {
              stalled.store(true);
              stop.store(true);
            }
            answered->Done();
          });
          if (!answered->Wait(kStall * 10)) stalled.store(true);
          if (stalled.load()) {
            stop.store(true);
            return;
          }
          mine.latency_us.push_back(static_cast<double>(NowNs() - start) / 1e3);
          ++mine.units;
          mine.jobs += n;
        }
      });
    }
    for (auto& thread : io) thread.join();
  });
  round.stalled = stalled.load();
  for (auto& mine : per_thread) {
    round.units += mine.units;
    round.jobs += mine.units * (n + 1);
    round.latency_us.insert(round.latency_us.end(), mine.latency_us.begin(), mine.latency_us.end());
  }
  return round;
}

// (4) one thread handing k jobs of 2 us over at once and waiting until all have run, again and again. The
// latency is per burst; the extra figure is how long the handing over holds the thread.
template <class Pool>
Round Bursts(std::size_t workers, std::size_t k, bool batch, double seconds) {
  Pool pool(workers);
  return Measure([&](Round& round) {
    const std::int64_t end = NowNs() + static_cast<std::int64_t>(seconds * 1e9);
    while (NowNs() < end) {
      Countdown done(k);
      const std::int64_t start = NowNs();
      {
        std::optional<platform::WorkPool::Batch> held;
        if (batch) held.emplace();
        for (std::size_t i = 0; i < k; ++i) {
          pool.Post([&done] {
            Spin(2000);
            done.Done();
          });
        }
      }
      round.extra_us.push_back(static_cast<double>(NowNs() - start) / 1e3);
      if (!done.Wait(std::chrono::minutes(1))) {
        round.stalled = true;
        return;
      }
      round.latency_us.push_back(static_cast<double>(NowNs() - start) / 1e3);
      ++round.units;
      round.jobs += k;
    }
  });
}

// Runs one setting on both pools for rounds rounds, alternating which goes first.
template <class RunOurs, class RunAsio>
void Compare(int rounds, const char* unit, const char* extra, RunOurs&& ours, RunAsio&& asio_round) {
  Figures our_figures("ours");
  Figures asio_figures("asio");
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      our_figures.Add(ours());
      asio_figures.Add(asio_round());
    } else {
      asio_figures.Add(asio_round());
      our_figures.Add(ours());
    }
  }
  our_figures.Print(unit, extra);
  asio_figures.Print(unit, extra);
}

}  // namespace

int main(int argc, char** argv) {
  // The server's allocator settings: the jobs' closures are allocated and freed as they are there.
  platform::KeepFreedMemory();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.01, std::atof(argv[2])) : 0.2;
  const std::string parts = argc > 3 ? argv[3] : "1234";
  auto part = [&](char c) { return parts.find(c) != std::string::npos; };
  const std::size_t worker_counts[] = {4, 15};
  std::printf("work pool beside asio::thread_pool: %d rounds of about %.2f s each; %u CPUs\n", rounds,
              seconds, std::thread::hardware_concurrency());

  if (part('1')) {
    std::printf("\n(1) independent jobs posted from 4 threads; latency from post to start\n");
    for (const std::int64_t job_ns : {std::int64_t{0}, std::int64_t{2000}}) {
      const std::size_t total = job_ns == 0 ? 400000 : 100000;
      for (const std::size_t workers : worker_counts) {
        std::printf("  %zu workers, jobs of %lld us, %zu jobs\n", workers,
                    static_cast<long long>(job_ns / 1000), total);
        Compare(
            rounds, "jobs", nullptr, [&] { return Independent<Ours>(workers, job_ns, total); },
            [&] { return Independent<Asio>(workers, job_ns, total); });
      }
    }
  }
  if (part('2')) {
    std::printf("\n(2) one caller fanning out n jobs of 1-20 us and joining them; latency per join\n");
    for (const std::size_t workers : worker_counts) {
      for (const std::size_t n : {4, 16, 256}) {
        std::printf("  %zu workers, n = %zu (%.0f us of work per join)\n", workers, n,
                    kMeanJobUs * static_cast<double>(n));
        Compare(
            rounds, "joins", nullptr, [&] { return Joins<Ours>(workers, n, seconds); },
            [&] { return Joins<Asio>(workers, n, seconds); });
      }
    }
  }
  if (part('3')) {
    std::printf(
        "\n(3) request jobs posted from I/O threads, each fanning out 16 jobs of 1-20 us inside the pool; "
        "latency per request\n");
    for (const std::size_t workers : worker_counts) {
      for (const std::size_t io_threads : {2, 4, 16}) {
        std::printf("  %zu workers, %zu I/O threads\n", workers, io_threads);
        Compare(
            rounds, "reqs", nullptr, [&] { return Requests<Ours>(workers, io_threads, 16, seconds); },
            [&] { return Requests<Asio>(workers, io_threads, 16, seconds); });
      }
    }
  }
  if (part('4')) {
    std::printf(
        "\n(4) one thread handing k jobs of 2 us over at once; latency per burst, until the last has run\n");
    for (const std::size_t workers : worker_counts) {
      for (const std::size_t k : {100, 1000}) {
        std::printf("  %zu workers, k = %zu\n", workers, k);
        Figures one_by_one("ours");
        Figures batched("ours, batch");
        Figures asio_figures("asio");
        for (int r = 0; r < rounds; ++r) {
          one_by_one.Add(Bursts<Ours>(workers, k, false, seconds));
          batched.Add(Bursts<Ours>(workers, k, true, seconds));
          asio_figures.Add(Bursts<Asio>(workers, k, false, seconds));
        }
        one_by_one.Print("bursts", "handing over");
        batched.Print("bursts", "handing over");
        asio_figures.Print("bursts", "handing over");
      }
    }
  }
  return 0;
}
