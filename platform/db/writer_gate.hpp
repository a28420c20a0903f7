#pragma once
// Writers of one database in this process take turns here. Without it, a writer that meets another's
// lock polls through SQLite's busy handler, which sleeps up to 100 ms at a time while the file may
// already be free, so a few concurrent writers see second-long waits. Other processes still meet
// SQLite's own locking and busy time-out.
#include <chrono>
#include <semaphore>

namespace platform::db {

// The turn belongs to a connection, not to a thread: it may be given back on another thread than the
// one that took it, so it is a semaphore rather than a mutex.
class WriterGate {
 public:
  // wait: how long a writer waits for its turn before it goes on and lets SQLite decide (the busy
  // time-out), so an unforeseen wait cycle costs no more than SQLite's own locking would.
  explicit WriterGate(std::chrono::milliseconds wait) : wait_(wait) {}

  // For a connection that holds no lock of the file yet, so waiting cannot stall a writer that
  // needs this connection's reads to end.
  [[nodiscard]] bool Enter() { return turn_.try_acquire_for(wait_); }
  // For one that may hold a read lock: only a turn that is free now.
  [[nodiscard]] bool TryEnter() { return turn_.try_acquire(); }
  void Leave() { turn_.release(); }

 private:
  std::binary_semaphore turn_{1};
  const std::chrono::milliseconds wait_;
};

}  // namespace platform::db
