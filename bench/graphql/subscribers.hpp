#pragma once
// Many WebSocket subscribers of one user's taskCreated events, and how fast one event reaches them all.
#include <vector>

#include "bench/graphql/bench_support.hpp"

namespace bench {

struct FanOut {
  int subscribers = 0;
  long rss_before_kib = 0;      // the server before any socket
  long rss_connected_kib = 0;   // every socket acknowledged, no operation
  long rss_subscribed_kib = 0;  // every socket with its idle subscription
  int rounds = 0;
  // Over the rounds: when the last subscriber had the event, from the moment the mutation was sent
  // (median and worst of the rounds), when the median subscriber had it, and the mutation's own time.
  double last_ms_median = 0, last_ms_worst = 0, median_ms = 0, mutation_ms = 0;
  // The same last delivery counted from the mutation's answer (the event is published before it).
  double last_after_answer_ms_median = 0, last_after_answer_ms_worst = 0;
  // The server's CPU time over the timed rounds, per subscriber and event (the mutations included): a
  // figure that other load on the machine sways far less than the times above.
  double cpu_us_per_delivery = 0;
};

// Opens n graphql-transport-ws connections as the server's user, subscribes each to taskCreated, then
// creates tasks assigned to that user and times their delivery. The client's threads run on cores (any
// when empty).
[[nodiscard]] FanOut RunFanOut(const Server& server, int n, int rounds, const std::vector<int>& cores = {});

}  // namespace bench
