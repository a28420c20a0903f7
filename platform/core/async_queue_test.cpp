/*
 * Exercises the queue first on one thread, against fixed expectations and a std::deque as model,
 * then with several producers feeding a callback-driven reader. Together the tests pin down
 * refusal when full, order across growth, waiters that run once, and closing that still lets
 * queued items out.
 */
#include "platform/core/async_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(AsyncQueue, FullQueueRefusesWithoutWaiting) {
  AsyncQueue<int> q(10);
  int accepted = 0;
  for (int i = 0; i < 25; ++i) accepted += q.TryPush(i) ? 1 : 0;
  EXPECT_EQ(accepted, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q.TryPop(), i);
  EXPECT_EQ(q.TryPop(), std::nullopt);
}

// Storage grows as items wait, also while they wrap around its end: order and capacity hold throughout.
TEST(AsyncQueue, KeepsOrderAndCapacityWhileItsStorageGrowsAroundItsEnd) {
  // A capacity of 7 makes the storage grow through 1, 2, 4 and 7, so the last step is cut to the
  // capacity instead of doubling.
  AsyncQueue<std::string> q(7);
  std::deque<std::string> model;
  int next = 0;
  // Pushes more than it pops in each round, then drains: the head moves before every growth.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < round % 4 + 2; ++i) {
      std::string item = std::to_string(next++);
      // Worked out before the push, while the model still has the queue's size.
      const bool fits = model.size() < 7;
      ASSERT_EQ(q.TryPush(item), fits) << round;
      if (fits) model.push_back(item);
    }
    for (int i = 0; i < round % 3 + 1 && !model.empty(); ++i) {
      ASSERT_EQ(q.TryPop(), model.front()) << round;
      model.pop_front();
    }
    ASSERT_EQ(q.Size(), model.size());
    if (round % 10 == 9) {
      while (!model.empty()) {
        ASSERT_EQ(q.TryPop(), model.front());
        model.pop_front();
      }
      ASSERT_EQ(q.TryPop(), std::nullopt);
    }
  }
}

TEST(AsyncQueue, WaiterRunsOnPushOrAtOnce) {
  AsyncQueue<int> q(2);
  int woken = 0;
  q.OnReady([&] { ++woken; });
  EXPECT_EQ(woken, 0);
  ASSERT_TRUE(q.TryPush(1));
  EXPECT_EQ(woken, 1);
  ASSERT_TRUE(q.TryPush(2));
  EXPECT_EQ(woken, 1);  // a waiter runs once
  q.OnReady([&] { ++woken; });
  EXPECT_EQ(woken, 2);  // items waiting: at once
}

TEST(AsyncQueue, CloseWakesAndKeepsQueuedItems) {
  AsyncQueue<int> q(4);
  ASSERT_TRUE(q.TryPush(7));
  q.Close();
  EXPECT_FALSE(q.TryPush(8));
  // Closed, but the 7 is still queued; the queue is finished only once it has been taken.
  EXPECT_FALSE(q.Finished());
  EXPECT_EQ(q.TryPop(), 7);
  EXPECT_TRUE(q.Finished());

  AsyncQueue<int> empty(1);
  bool woken = false;
  empty.OnReady([&] { woken = true; });
  empty.Close();
  EXPECT_TRUE(woken);
}

TEST(AsyncQueue, ConsumerLoopSeesEveryAcceptedItemAcrossThreads) {
  AsyncQueue<int> q(1000);
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
  // The pump passes itself on as the next waiter. An item or a close that slips in after its
  // checks is not lost, because OnReady then runs it at once.
  std::function<void()> pump = [&] {
    while (auto v = q.TryPop()) seen.fetch_add(1);
    if (q.Finished()) {
      done = true;
      return;
    }
    q.OnReady(pump);
  };
  q.OnReady(pump);
  std::atomic<int> accepted{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      // 4 * 200 = 800 items stay below the capacity of 1000, so no push is refused however slow
      // the reader is.
      for (int i = 0; i < 200; ++i) accepted += q.TryPush(i) ? 1 : 0;
    });
  }
  for (auto& p : producers) p.join();
  // Without the close, done would never be set and the loop below would spin forever.
  q.Close();
  while (!done) std::this_thread::yield();
  EXPECT_EQ(seen.load(), accepted.load());
}

}  // namespace
}  // namespace platform
