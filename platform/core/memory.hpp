#pragma once
// How much freed memory the process keeps for reuse. Large responses allocate and free megabytes per
// request; with glibc's defaults those blocks are mapped and unmapped, or trimmed back to the kernel, every
// time, and each request then pays page faults again. Kept without bound, though, one burst's peak would
// stay resident for good. So freed memory is kept up to a reserve and what lies beyond goes back.
#include <cstddef>

namespace platform {

inline constexpr std::size_t kFreedMemoryReserve = std::size_t{64} << 20;

// Keeps up to about reserve bytes of freed memory resident: each heap keeps its share of the reserve on
// top, and a watcher gives freed pages inside the heaps back as FreedMemoryPolicy says. Call once, before
// threads start.
void KeepFreedMemory(std::size_t reserve = kFreedMemoryReserve);

// Gives every whole freed page back to the system, in every heap.
void ReturnFreedMemory();

// When the watcher gives freed memory back, judged from what it reads once a second. Giving back walks
// and locks every arena, so it waits for a quiet second (a burst is over; a busy server reuses what it
// freed anyway), but not for ever.
class FreedMemoryPolicy {
 public:
  // Busy seconds in a row after which memory goes back all the same.
  static constexpr int kPatience = 30;

  explicit FreedMemoryPolicy(std::size_t reserve) : reserve_(reserve) {}

  // resident: the process's resident bytes now; busy: whether it used much CPU since the last check. True
  // when freed memory should go back now; then Returned says what was left resident.
  [[nodiscard]] bool Due(std::size_t resident, bool busy);
  void Returned(std::size_t resident);

 private:
  const std::size_t reserve_;
  std::size_t floor_ = 0;  // resident bytes when memory last went back, or less since
  int over_ = 0;           // checks in a row above the floor by more than the reserve
};

}  // namespace platform
