// The main of the Google Benchmark programs: the server's allocator settings first, so freed memory is
// reused as it is there.
#include <benchmark/benchmark.h>

#include "platform/core/memory.hpp"

int main(int argc, char** argv) {
  platform::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
