#pragma once
// WebSocket subscribers over graphql-transport-ws, and how fast one event reaches many of them.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/graphql/bench_support.hpp"

namespace bench {

// Clients dealt round I/O threads of their own (run on cores, any when empty), each a graphql-transport-ws
// connection authorized by its own token; every message a client reads after the acknowledgement goes to
// on_message with its index, on that client's thread: with more than one thread, calls for different
// clients may run at the same time.
class SubscriberSet {
 public:
  using OnMessage = std::function<void(int index, const std::string& message)>;
  SubscriberSet(int port, OnMessage on_message, int threads = 1, const std::vector<int>& cores = {});
  ~SubscriberSet();  // stops the I/O threads; the connections close with them
  SubscriberSet(const SubscriberSet&) = delete;
  SubscriberSet& operator=(const SubscriberSet&) = delete;

  // Opens one more connection; its index is the number added before it.
  void Add(const std::string& token);
  // Until every connection added is acknowledged; throws when one fails or the time runs out.
  void WaitConnected(std::chrono::milliseconds limit);
  // Starts the same operation on every connection.
  void SubscribeAll(const std::string& query);
  [[nodiscard]] int failed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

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
