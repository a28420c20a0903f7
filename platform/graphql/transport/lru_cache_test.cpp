/*
 * Checks LruCache's eviction order in one thread and its size bound under eight. Keys lists
 * entries from most to least recently used, so the last one listed is the next to go.
 */
#include "platform/graphql/transport/lru_cache.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::graphql {
namespace {

using ::testing::ElementsAre;

TEST(LruCache, DropsTheLeastRecentlyUsedEntry) {
  LruCache<int> cache(3);
  cache.Add("a", 1);
  cache.Add("b", 2);
  cache.Add("c", 3);
  EXPECT_EQ(cache.Get("a"), 1);  // a is now the most recent
  cache.Add("d", 4);             // so b goes
  EXPECT_EQ(cache.Get("b"), std::nullopt);
  EXPECT_THAT(cache.Keys(), ElementsAre("d", "a", "c"));
  cache.Add("c", 30);  // replacing refreshes too
  // Replacing c moved it ahead of d and a, which leaves a as the oldest and the one removed here.
  cache.Add("e", 5);
  EXPECT_THAT(cache.Keys(), ElementsAre("e", "c", "d"));
  EXPECT_EQ(cache.Get("c"), 30);
  EXPECT_EQ(cache.size(), 3u);
}

TEST(LruCache, StaysWithinItsCapacityUnderConcurrentUse) {
  LruCache<int> cache(16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        // 7 and 40 share no factor, so each thread goes through all 40 keys in 40 steps; with room
        // for 16, entries keep being evicted.
        const std::string key = std::to_string((i * 7 + t) % 40);
        if (auto hit = cache.Get(key)) {
          EXPECT_EQ(*hit, std::stoi(key));
        } else {
          cache.Add(key, std::stoi(key));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.Keys().size(), 16u);
}

}  // namespace
}  // namespace platform::graphql
