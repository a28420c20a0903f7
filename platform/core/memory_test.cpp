#include "platform/core/memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBlock = 64 << 10;  // below glibc's own mapping threshold, so it comes from a heap

std::size_t Resident() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) << 10;
  }
  return 0;
}

// Touched blocks, each followed by a small one that stays, so that freeing the blocks leaves holes inside
// the heap that no trimming of its top reaches.
struct Burst {
  std::vector<void*> blocks;
  std::vector<void*> keepers;

  void Allocate(std::size_t bytes) {
    for (std::size_t n = 0; n < bytes / kBlock; ++n) {
      blocks.push_back(std::malloc(kBlock));
      std::memset(blocks.back(), 1, kBlock);
      keepers.push_back(std::malloc(64));
    }
  }
  void FreeBlocks() {
    for (void* p : blocks) std::free(p);
    blocks.clear();
  }
  ~Burst() {
    FreeBlocks();
    for (void* p : keepers) std::free(p);
  }
};

// A burst on each of four threads, so four arenas, freed on those threads.
std::vector<Burst> FreedBursts(std::size_t bytes_each) {
  std::vector<Burst> bursts(4);
  std::vector<std::thread> threads;
  for (auto& burst : bursts) {
    threads.emplace_back([&burst, bytes_each] {
      burst.Allocate(bytes_each);
      burst.FreeBlocks();
    });
  }
  for (auto& t : threads) t.join();
  return bursts;
}

class FreedMemory : public testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
  }
};

TEST_F(FreedMemory, GoesBackFromInsideEveryArena) {
  const std::size_t before = Resident();
  std::vector<Burst> bursts = FreedBursts(32 * kMiB);
  ASSERT_GE(Resident(), before + 120 * kMiB);

  ReturnFreedMemory();
  // The small blocks left between the holes keep a page each resident: 2,048 of them.
  EXPECT_LT(Resident(), before + 16 * kMiB);
}

TEST(FreedMemoryPolicy, GivesBackBeyondTheReserveOnceQuietOrAfterItsPatience) {
  constexpr std::size_t kReserve = 64;
  struct Check {
    std::size_t resident;
    bool busy;
    bool due;
    std::size_t left = 0;  // when due: what stays resident after giving back
  };
  struct Case {
    const char* name;
    std::vector<Check> checks;
  };
  std::vector<Check> busy_for_long{{100, false, false}};
  for (int i = 1; i < FreedMemoryPolicy::kPatience; ++i) busy_for_long.push_back({200, true, false});
  busy_for_long.push_back({200, true, true, 100});
  const Case cases[] = {
      {"within the reserve", {{100, false, false}, {164, false, false}, {130, true, false}}},
      {"beyond it, quiet",
       {{100, false, false}, {165, false, true, 110}, {170, false, false}, {175, false, true, 100}}},
      {"beyond it, busy until quiet",
       {{100, false, false}, {300, true, false}, {300, true, false}, {300, false, true, 100}}},
      {"growth counts from the lowest since",
       {{100, false, false}, {40, false, false}, {105, false, true, 40}}},
      {"busy for long", busy_for_long},
  };
  for (const auto& c : cases) {
    FreedMemoryPolicy policy(kReserve);
    for (size_t i = 0; i < c.checks.size(); ++i) {
      const Check& check = c.checks[i];
      ASSERT_EQ(policy.Due(check.resident, check.busy), check.due) << c.name << ", check " << i;
      if (check.due) policy.Returned(check.left);
    }
  }
}

TEST_F(FreedMemory, AHeapTopBeyondItsShareGoesBackWhenFreed) {
  KeepFreedMemory();
  std::size_t peak = 0, freed = 0;
  std::thread([&] {
    // Before the blocks, so that nothing this thread keeps (the list, the small blocks that reading the
    // resident size leaves in the thread's cache) lies above them.
    (void)Resident();
    std::vector<void*> blocks;
    blocks.reserve(32 * kMiB / kBlock);
    for (std::size_t n = 0; n < 32 * kMiB / kBlock; ++n) {
      blocks.push_back(std::malloc(kBlock));
      std::memset(blocks.back(), 1, kBlock);
    }
    peak = Resident();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    freed = Resident();
  }).join();
  // The arena may have held freed memory from before, which stays; most of the new top goes.
  EXPECT_GT(peak, freed + 20 * kMiB);
}

}  // namespace
}  // namespace platform
