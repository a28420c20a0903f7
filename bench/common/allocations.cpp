#include "bench/common/allocations.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// One counter per thread, each on a cache line of its own, so counting does not make threads contend.
constexpr int kSlots = 256;
struct alignas(64) Slot {
  std::atomic<long long> count{0};
};
Slot g_allocations[kSlots];
std::atomic<int> g_next_slot{0};
thread_local const int t_slot = g_next_slot.fetch_add(1) % kSlots;

}  // namespace

namespace bench {

long long Allocations() {
  long long total = 0;
  for (const auto& slot : g_allocations) total += slot.count.load(std::memory_order_relaxed);
  return total;
}

}  // namespace bench

// The replacements pair malloc with free; GCC cannot see that through inlined library code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations[t_slot].count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
