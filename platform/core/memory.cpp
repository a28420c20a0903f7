#include "platform/core/memory.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/core/cpus.hpp"

namespace platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcAllocator = false;  // the sanitizer's allocator stands in for glibc's
#else
constexpr bool kGlibcAllocator = true;
#endif

std::size_t ResidentBytes() {
  // Kept open: the file is written anew at each read from its start, and a server short of descriptors
  // still needs to know.
  static const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long size = 0, resident = 0;
  if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return 0;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Walks every arena under its lock: asked about once a second at most.
std::size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Code, stacks and whatever else is resident besides the heap, as measured once.
std::size_t ApartFromHeap() {
  static const std::size_t apart = [] {
    const std::size_t resident = ResidentBytes();
    const std::size_t allocated = AllocatedBytes();
    return resident > allocated ? resident - allocated : 0;
  }();
  return apart;
}

std::size_t FreedOf(std::size_t resident, std::size_t allocated) {
  const std::size_t held = allocated + ApartFromHeap();
  return resident > held ? resident - held : 0;
}

[[noreturn]] void Watch(std::size_t reserve) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    (void)ReturnFreedMemoryBeyond(reserve);
  }
}

}  // namespace

void KeepFreedMemory(std::size_t reserve) {
  if (!kGlibcAllocator) return;
  (void)ApartFromHeap();
  // Blocks this large are rare; mapped on their own, they go back the moment they are freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The top of each heap is trimmed beyond its share of the reserve as soon as a free leaves more there.
  // The I/O threads and the workers each come to allocate in an arena of their own; the watcher's trim
  // reaches freed pages inside the heaps but not their tops, so the share is what bounds those.
  const std::size_t heaps = 2 * UsableCpus() + 1;
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::max<std::size_t>(reserve / heaps, std::size_t{1} << 20)));
  std::thread([reserve] { Watch(reserve); }).detach();
}

std::size_t ResidentFreedBytes() { return FreedOf(ResidentBytes(), AllocatedBytes()); }

bool ReturnFreedMemoryBeyond(std::size_t reserve) {
  if (!kGlibcAllocator) return false;
  // A process this small cannot hold more than the reserve freed, and is spared the walk of its arenas.
  const std::size_t resident = ResidentBytes();
  if (resident <= ApartFromHeap() + reserve) return false;
  // The resident size says nothing of how much of it is freed: after a burst it stays while what is
  // allocated falls, so the arenas are asked each time.
  if (FreedOf(resident, AllocatedBytes()) <= reserve) return false;
  malloc_trim(0);
  return true;
}

}  // namespace platform
