// The binding alone: { tasks { id title createdBy { email } status { code } } } over records already in
// memory (no database, no HTTP), from the parsed and validated request to the JSON text. Per task it
// reports time and heap allocations; both should stay flat from 1,000 to 10,000 tasks.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocations.hpp"
#include "graph/generated.hpp"
#include "platform/graphql/execution/testing/fake_schema.hpp"

namespace {

using platform::Context;

// CPU of every thread of the process: the list elements run on the shared work pool.
double ProcessCpuSeconds() {
  timespec ts{};
  // Counts user and system time of all threads together, so it can grow faster than the wall clock
  // when elements run in parallel.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
using platform::Error;
using platform::Result;

// Answers only the list of tasks, the one root field the benchmark's query asks for; every other
// resolver returns an error, so a changed query shows up as a failure rather than as empty data.
class TaskQuery final : public graph::QueryResolver {
 public:
  explicit TaskQuery(const std::vector<model::TaskPtr>& tasks) : tasks_(tasks) {}
  Result<std::vector<model::UserPtr>> Users(const Context&) const override { return Error("no"); }
  Result<model::UserPtr> User(const Context&, std::string_view) const override { return Error("no"); }
  Result<std::vector<model::NotePtr>> Notes(const Context&) const override { return Error("no"); }
  Result<model::NotePtr> Note(const Context&, std::string_view) const override { return Error("no"); }
  Result<std::vector<model::RolePtr>> Roles(const Context&) const override { return Error("no"); }
  Result<model::RolePtr> Role(const Context&, std::string_view) const override { return Error("no"); }
  Result<std::vector<model::PermissionPtr>> Permissions(const Context&) const override { return Error("no"); }
  Result<model::PermissionPtr> Permission(const Context&, std::string_view) const override {
    return Error("no");
  }
  Result<std::vector<model::ServicePtr>> Services(const Context&) const override { return Error("no"); }
  Result<model::ServicePtr> Service(const Context&, std::string_view) const override { return Error("no"); }
  // Returns a copy of the vector, so the cost of copying the list is part of each measured
  // iteration.
  Result<std::vector<model::TaskPtr>> Tasks(const Context&) const override { return tasks_; }
  Result<model::TaskPtr> Task(const Context&, std::string_view) const override { return Error("no"); }
  Result<std::vector<model::TaskStatusPtr>> TaskStatuses(const Context&) const override {
    return Error("no");
  }
  Result<model::TaskStatusPtr> TaskStatus(const Context&, std::string_view) const override {
    return Error("no");
  }
  Result<std::vector<model::MessagePtr>> Messages(const Context&) const override { return Error("no"); }
  Result<model::MessagePtr> Message(const Context&, std::string_view) const override { return Error("no"); }

 private:
  // Borrowed from Root, which must outlive this resolver.
  const std::vector<model::TaskPtr>& tasks_;
};

class Root final : public graph::ResolverRoot {
 public:
  // As a conversion makes them: each related record once, borrowed by the tasks that name it.
  explicit Root(int n) {
    // Users and statuses are filled completely before any task takes an address into them. A later
    // push_back could reallocate the vectors and leave the tasks with dangling pointers.
    for (int i = 1; i <= 10; ++i) {
      const std::string id = std::to_string(i);
      users_.push_back(model::User{id, "user" + id + "@example.com", {}, {}, {}});
    }
    for (int i = 1; i <= 5; ++i) {
      const std::string id = std::to_string(i);
      statuses_.push_back(model::TaskStatus{id, "status" + id, "Status", {}, {}, {}});
    }
    for (int i = 0; i < n; ++i) {
      model::Task t;
      t.id = std::to_string(i + 1);
      t.title = "task " + std::to_string(i);
      t.content = "some content for the task";
      // The id and the pointer must name the same record: ids start at 1 and indexes at 0, so task
      // 12 has creator id 3 and points to users_[2], whose id is 3.
      t.created_by_id = std::to_string(i % 10 + 1);
      t.created_by = &users_[static_cast<size_t>(i % 10)];
      t.status_id = std::to_string(i % 5 + 1);
      t.status = &statuses_[static_cast<size_t>(i % 5)];
      t.priority = "normal";
      tasks_.push_back(std::make_shared<const model::Task>(std::move(t)));
    }
  }
  std::unique_ptr<graph::QueryResolver> Query() override { return std::make_unique<TaskQuery>(tasks_); }
  // The benchmark runs a query only, so there is no resolver for mutations or subscriptions.
  std::unique_ptr<graph::MutationResolver> Mutation() override { return nullptr; }
  std::unique_ptr<graph::SubscriptionResolver> Subscription() override { return nullptr; }

 private:
  std::vector<model::User> users_;
  std::vector<model::TaskStatus> statuses_;
  std::vector<model::TaskPtr> tasks_;
};

void BM_TaskList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The schema and its n tasks are built before the counters are read, which keeps the cost of
  // making the records out of the figures.
  auto schema = graph::NewExecutableSchema({.resolvers = std::make_shared<Root>(n)});
  const Context ctx;
  const char* query = "{ tasks { id title createdBy { email } status { code } } }";
  size_t bytes = 0;
  // Both counters are read right before the loop and again after it; only the differences are
  // reported, averaged over the iterations.
  const long long allocations_before = bench::Allocations();
  const double cpu_before = ProcessCpuSeconds();
  for (auto _ : state) {
    platform::graphql::ResponseHandler handler = platform::graphql::testing::Start(ctx, *schema, query);
    std::optional<platform::graphql::Response> response = handler(ctx);
    // The size of the JSON text, the same in each iteration since the records don't change, so the
    // last value stands for all.
    bytes = response->data->size();
    // Makes the response count as used, so the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(response);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  // An inverted rate is elapsed time divided by the count, in seconds: 10 iterations of 1000 tasks
  // in 0.02 s give 0.000002, which the console prints with a micro suffix as 2u.
  state.counters["us_per_task"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Already scaled to microseconds, unlike the counter above: 0.03 s of CPU over 10 iterations of
  // 1000 tasks gives 3. A value above the wall time per task shows work done in parallel.
  state.counters["cpu_us_per_task"] =
      (ProcessCpuSeconds() - cpu_before) * 1e6 / static_cast<double>(state.iterations()) / n;
  state.counters["allocs_per_task"] = static_cast<double>(bench::Allocations() - allocations_before) /
                                      static_cast<double>(state.iterations()) / n;
}
// Real time is used because the main thread's CPU time would miss what the pool's threads do. Two
// sizes let the figures per task be compared.
BENCHMARK(BM_TaskList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
