#include "platform/core/work_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/core/cpus.hpp"

namespace platform {
namespace {

void ReportEscaped(const char* what) {
  std::fprintf(stderr, "work pool: a job failed: %s\n", what);
  std::fflush(stderr);
}

void RunGuarded(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    ReportEscaped(e.what());
  } catch (...) {
    ReportEscaped("unknown exception");
  }
}

// Shared by the caller and the helpers of one group. The helpers hold it, so one that starts after the
// group has ended finds nothing to claim and leaves without touching the job, which lived on the caller's
// stack.
struct Group {
  explicit Group(std::size_t count, const std::function<void(std::size_t)>* fn) : n(count), job(fn) {}

  // Claims and runs jobs until none is left.
  void Drain() {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) return;
      try {
        (*job)(i);
      } catch (...) {
        std::lock_guard lock(mu);
        if (!failure) failure = std::current_exception();
      }
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == n) {
        std::lock_guard lock(mu);
        finished = true;
        all_done.notify_all();
      }
    }
  }

  const std::size_t n;
  const std::function<void(std::size_t)>* job;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mu;
  std::condition_variable all_done;
  bool finished = false;
  std::exception_ptr failure;
};

}  // namespace

WorkPool::WorkPool(std::size_t threads) {
  if (threads == 0) {
    threads = UsableCpus();
    if (threads < 2) threads = 2;
  }
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

WorkPool& WorkPool::Shared() {
  // Deliberately never destroyed: joining at exit could wait on jobs that never end.
  static WorkPool* const pool = std::make_unique<WorkPool>().release();
  return *pool;
}

namespace {

// The jobs held by this thread's open batches, by pool.
struct HeldJobs {
  int depth = 0;
  std::vector<std::pair<WorkPool*, std::vector<std::function<void()>>>> by_pool;
};
thread_local HeldJobs t_held;

}  // namespace

void WorkPool::Submit(std::function<void()> job) {
  if (t_held.depth > 0) {
    for (auto& [pool, jobs] : t_held.by_pool) {
      if (pool == this) {
        jobs.push_back(std::move(job));
        return;
      }
    }
    t_held.by_pool.emplace_back(this, std::vector<std::function<void()>>{}).second.push_back(std::move(job));
    return;
  }
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkPool::SubmitAll(std::vector<std::function<void()>>& jobs) {
  std::size_t wake = 0;
  {
    std::lock_guard lock(mu_);
    wake = std::min(IdleLocked(), jobs.size());
    for (auto& job : jobs) queue_.push_back(std::move(job));
  }
  jobs.clear();
  for (std::size_t i = 0; i < wake; ++i) wake_.notify_one();
}

WorkPool::Batch::Batch() { ++t_held.depth; }

WorkPool::Batch::~Batch() {
  if (--t_held.depth > 0) return;
  auto held = std::move(t_held.by_pool);
  t_held.by_pool.clear();
  for (auto& [pool, jobs] : held) pool->SubmitAll(jobs);
}

std::size_t WorkPool::IdleLocked() const {
  const std::size_t taken = busy_ + queue_.size();
  return workers_.size() > taken ? workers_.size() - taken : 0;
}

void WorkPool::WorkerLoop() {
  bool ran = false;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      if (ran) --busy_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    RunGuarded(job);
    ran = true;
  }
}

void WorkPool::RunGroup(std::size_t n, const std::function<void(std::size_t)>& job,
                        std::size_t max_parallel) {
  if (n == 0) return;
  std::size_t helpers = n - 1;
  if (helpers > workers_.size()) helpers = workers_.size();
  if (max_parallel != 0 && helpers > max_parallel - 1) helpers = max_parallel - 1;
  if (helpers == 0) {
    std::exception_ptr failure;
    for (std::size_t i = 0; i < n; ++i) {
      try {
        job(i);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  auto group = std::make_shared<Group>(n, &job);
  {
    // Only idle workers are asked to help: a busy one would take its entry once the caller has claimed
    // every job already, and waking more than there are entries only costs the scheduler.
    std::lock_guard lock(mu_);
    helpers = std::min(helpers, IdleLocked());
    for (std::size_t i = 0; i < helpers; ++i) queue_.emplace_back([group] { group->Drain(); });
  }
  for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
  group->Drain();
  {
    std::unique_lock lock(group->mu);
    group->all_done.wait(lock, [&] { return group->finished; });
  }
  if (group->failure) std::rethrow_exception(group->failure);
}

}  // namespace platform
