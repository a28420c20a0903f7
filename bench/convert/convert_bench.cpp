// convertTasks over 1,000 tasks loaded as the task list loads them (creator, updater, every other
// task's assignee, status) and handed over as it hands them over, and the two time texts on their own.
// Reports time and heap allocations per task (and cycles and instructions, which a busy machine does
// not blur); the stored and the converted records are dropped inside the loop, so their destruction
// is counted too.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/allocations.hpp"
#include "graph/converters.hpp"
#include "platform/core/time_format.hpp"

namespace {

// This thread's user-space cycles or instructions: figures that hold on a machine busy with other work,
// where times do not. Reads -1 when the kernel refuses hardware counters.
class Counter {
 public:
  explicit Counter(std::uint64_t event) {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = event;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~Counter() {
    if (fd_ >= 0) close(fd_);
  }
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  [[nodiscard]] double Read() const {
    std::uint64_t value = 0;
    if (fd_ < 0 || read(fd_, &value, sizeof value) != sizeof value) return -1;
    return static_cast<double>(value);
  }

 private:
  int fd_ = -1;
};

// Time, allocations, cycles and instructions per unit of work over the timed loop.
class PerUnit {
 public:
  explicit PerUnit(benchmark::State& state) : state_(state), allocations_(bench::Allocations()) {
    cycles_before_ = cycles_.Read();
    instructions_before_ = instructions_.Read();
  }
  // Runs setup with the clock stopped and leaves its allocations, cycles and instructions out.
  template <class F>
  void Outside(F&& setup) {
    state_.PauseTiming();
    const long long allocations = bench::Allocations();
    const double cycles = cycles_.Read(), instructions = instructions_.Read();
    setup();
    allocations_ += bench::Allocations() - allocations;
    cycles_before_ += cycles_.Read() - cycles;
    instructions_before_ += instructions_.Read() - instructions;
    state_.ResumeTiming();
  }
  void Report(double units_per_iteration) {
    const double cycles = cycles_.Read() - cycles_before_;
    const double instructions = instructions_.Read() - instructions_before_;
    const double units = static_cast<double>(state_.iterations()) * units_per_iteration;
    state_.counters["time_per_unit"] =
        benchmark::Counter(units, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state_.counters["allocs_per_unit"] = static_cast<double>(bench::Allocations() - allocations_) / units;
    if (cycles_before_ >= 0) state_.counters["cycles_per_unit"] = cycles / units;
    if (instructions_before_ >= 0) state_.counters["instr_per_unit"] = instructions / units;
  }

 private:
  benchmark::State& state_;
  long long allocations_;
  Counter cycles_{PERF_COUNT_HW_CPU_CYCLES};
  Counter instructions_{PERF_COUNT_HW_INSTRUCTIONS};
  double cycles_before_ = 0;
  double instructions_before_ = 0;
};

// 2024-05-01 10:00:00 UTC.
constexpr std::int64_t kMay1 = 1714557600;

// As read back from the file: an offset-only zone that is UTC by name, with nanoseconds.
platform::Time Stored(std::int64_t seconds, std::int32_t nanos) {
  return platform::Time::FromOffset(seconds, nanos, 0);
}

models::User User(models::Key id) {
  models::User u;
  u.id = id;
  u.email = "user" + std::to_string(id) + "@example.com";
  u.password = "$2a$10$abcdefghijklmnopqrstuuABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  u.created_at = Stored(kMay1 - 86400 * static_cast<std::int64_t>(id), 123'456'789);
  u.updated_at = Stored(kMay1 - 3600 * static_cast<std::int64_t>(id), 987'654'321);
  return u;
}

// As the store gives them: each related record read once and shared by the tasks that name it.
std::vector<models::Task> Tasks(int n) {
  std::vector<std::shared_ptr<const models::User>> users;
  for (models::Key id = 1; id <= 10; ++id) users.push_back(std::make_shared<const models::User>(User(id)));
  std::vector<std::shared_ptr<const models::TaskStatus>> statuses;
  for (models::Key id = 1; id <= 5; ++id) {
    models::TaskStatus status;
    status.id = id;
    status.code = "status" + std::to_string(id);
    status.label = "Status";
    status.created_at = Stored(kMay1, 5'000'000);
    status.updated_at = Stored(kMay1, 5'000'000);
    statuses.push_back(std::make_shared<const models::TaskStatus>(std::move(status)));
  }
  std::vector<models::Task> tasks(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    models::Task& t = tasks[static_cast<std::size_t>(i)];
    t.id = static_cast<models::Key>(i + 1);
    t.title = "task " + std::to_string(i);
    t.content = "some content for the task";
    t.created_by_id = static_cast<models::Key>(i % 10 + 1);
    t.created_by = users[t.created_by_id - 1];
    t.updated_by_id = static_cast<models::Key>(i % 7 + 1);
    t.updated_by = users[t.updated_by_id - 1];
    if (i % 2 == 0) {
      t.assignee_id = static_cast<models::Key>(i % 3 + 1);
      t.assignee = users[*t.assignee_id - 1];
    }
    t.status_id = static_cast<models::Key>(i % 5 + 1);
    t.status = statuses[t.status_id - 1];
    t.priority = "normal";
    t.created_at = Stored(kMay1 + i, 100'000 * i + 1);
    t.updated_at = Stored(kMay1 + 2 * i, 200'000 * i + 7);
  }
  return tasks;
}

void BM_ConvertTasks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<models::Task> tasks = Tasks(n);
  PerUnit per_task(state);
  for (auto _ : state) {
    // Handed over as the task list hands over what it read; the copy is not counted.
    std::vector<models::Task> input;
    per_task.Outside([&] { input = tasks; });
    std::vector<model::TaskPtr> out = graph::convertTasks(std::move(input));
    benchmark::DoNotOptimize(out.data());
  }
  per_task.Report(n);
}
BENCHMARK(BM_ConvertTasks)->Arg(1000)->Unit(benchmark::kMicrosecond);

const platform::Time kStamps[] = {
    Stored(kMay1, 123'456'789),
    Stored(kMay1 + 1, 0),
    platform::Time{kMay1, 120'000'000, 7200, "CEST"},
    platform::Time::FromOffset(kMay1, 5, -(9 * 3600 + 30 * 60)),
};

void BM_FormatTimestamp(benchmark::State& state) {
  const platform::Time& time = kStamps[state.range(0)];
  PerUnit per_text(state);
  for (auto _ : state) {
    std::string text = platform::FormatTimestamp(time);
    benchmark::DoNotOptimize(text.data());
  }
  per_text.Report(1);
}
BENCHMARK(BM_FormatTimestamp)->DenseRange(0, 3);

void BM_FormatRfc3339(benchmark::State& state) {
  const platform::Time& time = kStamps[state.range(0)];
  PerUnit per_text(state);
  for (auto _ : state) {
    std::string text = platform::FormatRfc3339(time);
    benchmark::DoNotOptimize(text.data());
  }
  per_text.Report(1);
}
BENCHMARK(BM_FormatRfc3339)->DenseRange(0, 3);

}  // namespace
