#include "platform/core/work_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(WorkPool, GroupRunsEveryJobOnceAndKeepsSlots) {
  WorkPool pool(3);
  std::vector<int> slots(1000, 0);
  std::vector<std::atomic<int>> runs(1000);
  pool.RunGroup(slots.size(), [&](std::size_t i) {
    runs[i].fetch_add(1);
    slots[i] = static_cast<int>(i) * 2;
  });
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(slots[i], static_cast<int>(i) * 2);
  }
}

// Every worker is busy in an outer group while inner groups fan out again: callers take their own jobs, so
// the nesting ends however few workers there are.
TEST(WorkPool, NestedGroupsDeeperThanThePoolFinish) {
  WorkPool pool(2);
  std::atomic<int> leaves{0};
  pool.RunGroup(8, [&](std::size_t) {
    pool.RunGroup(8, [&](std::size_t) { pool.RunGroup(8, [&](std::size_t) { leaves.fetch_add(1); }); });
  });
  EXPECT_EQ(leaves.load(), 512);
}

TEST(WorkPool, FirstFailureIsRethrownAfterAllJobsRan) {
  WorkPool pool(2);
  for (std::size_t max_parallel : {std::size_t{0}, std::size_t{1}}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.RunGroup(
                     50,
                     [&](std::size_t i) {
                       ran.fetch_add(1);
                       if (i % 10 == 3) throw std::runtime_error("job failed");
                     },
                     max_parallel),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 50);
  }
}

TEST(WorkPool, ParallelismOfOneStaysOnTheCaller) {
  WorkPool pool(4);
  std::set<std::thread::id> seen;
  pool.RunGroup(
      20, [&](std::size_t) { seen.insert(std::this_thread::get_id()); }, 1);
  EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Job 0 cannot end before job 1 has started, so the group finishes only if an idle worker helps, even one
// that has not reached its first wait yet.
TEST(WorkPool, IdleWorkersHelpAGroup) {
  WorkPool pool(2);
  std::promise<void> second_started;
  std::shared_future<void> started = second_started.get_future().share();
  std::set<std::thread::id> seen;
  std::mutex mu;
  pool.RunGroup(2, [&](std::size_t i) {
    {
      std::lock_guard lock(mu);
      seen.insert(std::this_thread::get_id());
    }
    if (i == 0) {
      started.wait();
    } else {
      second_started.set_value();
    }
  });
  EXPECT_EQ(seen.size(), 2u);
}

// Jobs submitted inside nested batches are queued, in order, only when the outermost batch ends. The pause
// inside gives a worker time to take a job that was queued too early.
TEST(WorkPool, ABatchHoldsItsJobsUntilItEnds) {
  WorkPool pool(1);
  std::atomic<bool> open{true};
  std::mutex mu;
  std::vector<int> order;
  std::vector<bool> ran_while_open;
  std::promise<void> all_ran;
  {
    WorkPool::Batch outer;
    for (int i = 0; i < 3; ++i) {
      WorkPool::Batch inner;
      pool.Submit([&, i] {
        std::lock_guard lock(mu);
        order.push_back(i);
        ran_while_open.push_back(open.load());
        if (order.size() == 3) all_ran.set_value();
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    open.store(false);
  }
  all_ran.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ran_while_open, (std::vector<bool>{false, false, false}));
}

TEST(WorkPool, SubmittedFailureLeavesTheWorkerRunning) {
  WorkPool pool(1);
  pool.Submit([] { throw std::runtime_error("escaped"); });
  std::promise<int> done;
  pool.Submit([&] { done.set_value(7); });
  EXPECT_EQ(done.get_future().get(), 7);
}

}  // namespace
}  // namespace platform
