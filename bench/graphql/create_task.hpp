#pragma once
// (c) of the GraphQL load benchmark: createTask, bound by the commit.
#include "bench/graphql/bench_support.hpp"

namespace bench {

// createTask at 1 and 8 connections for seconds each: throughput, p50, p99 and the slowest request of the
// run (targets: p99 at most 3x p50 at 8 connections, the slowest under 100 ms), beside the same insert and
// reload done directly on one thread.
void RunCreateTask(const Server& server, int seconds, int load_threads, const Cores& cores);

}  // namespace bench
