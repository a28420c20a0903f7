#pragma once
// How much freed memory the process keeps for reuse. Large responses allocate and free megabytes per
// request; with glibc's defaults those blocks are mapped and unmapped, or trimmed back to the kernel, every
// time, and each request then pays page faults again. Kept without bound, though, one burst's peak would
// stay resident for good. So freed memory is kept up to a reserve and what lies beyond goes back.
#include <cstddef>

namespace platform {

inline constexpr std::size_t kFreedMemoryReserve = std::size_t{64} << 20;

// Keeps up to reserve bytes of freed memory resident: each heap keeps its share of the reserve on top, and
// a watcher gives the rest back about once a second (ReturnFreedMemoryBeyond). Call once, before threads
// start.
void KeepFreedMemory(std::size_t reserve = kFreedMemoryReserve);

// Freed memory the process holds resident: its resident size less what is allocated and less what it held
// apart from the heap when first asked.
[[nodiscard]] std::size_t ResidentFreedBytes();

// When more than reserve bytes of freed memory are resident, gives every freed page back to the system, in
// every heap; true when it did. What the watcher does.
bool ReturnFreedMemoryBeyond(std::size_t reserve);

}  // namespace platform
