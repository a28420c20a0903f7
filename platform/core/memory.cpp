#include "platform/core/memory.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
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

double CpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

[[noreturn]] void Watch(std::size_t reserve) {
  constexpr auto kInterval = std::chrono::seconds(1);
  // A tenth of one CPU: a server between bursts, or one that only holds idle connections, stays below.
  constexpr double kBusyShare = 0.1;
  FreedMemoryPolicy policy(reserve);
  double cpu = CpuSeconds();
  for (;;) {
    std::this_thread::sleep_for(kInterval);
    const double now = CpuSeconds();
    const bool busy = now - cpu > kBusyShare * std::chrono::duration<double>(kInterval).count();
    cpu = now;
    if (!policy.Due(ResidentBytes(), busy)) continue;
    ReturnFreedMemory();
    policy.Returned(ResidentBytes());
    cpu = CpuSeconds();  // the walk itself is not the server's load
  }
}

}  // namespace

void KeepFreedMemory(std::size_t reserve) {
  if (!kGlibcAllocator) return;
  // Blocks this large are rare; mapped on their own, they go back the moment they are freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The top of each heap is trimmed beyond its share of the reserve as soon as a free leaves more there.
  // The I/O threads and the workers each come to allocate in an arena of their own; giving freed memory
  // back reaches the pages inside the heaps but not their tops, so the share is what bounds those.
  const std::size_t heaps = 2 * UsableCpus() + 1;
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::max<std::size_t>(reserve / heaps, std::size_t{1} << 20)));
  std::thread([reserve] { Watch(reserve); }).detach();
}

void ReturnFreedMemory() {
  if (kGlibcAllocator) malloc_trim(0);
}

bool FreedMemoryPolicy::Due(std::size_t resident, bool busy) {
  if (floor_ == 0 || resident < floor_) floor_ = resident;
  if (resident <= floor_ + reserve_) {
    over_ = 0;
    return false;
  }
  ++over_;
  return !busy || over_ >= kPatience;
}

void FreedMemoryPolicy::Returned(std::size_t resident) {
  floor_ = resident;
  over_ = 0;
}

}  // namespace platform
