#pragma once
// Writers of one database in this process take turns here, in the order they came, before they hold
// any lock of the file: without it, a writer that meets another's reserved lock polls through SQLite's
// busy handler, which sleeps up to 100 ms at a time while the file may already be free. Readers and
// the commit meet in the VFS (gated_vfs.hpp). Other processes still meet SQLite's own locking and busy
// time-out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace platform::db {

// The turn belongs to a connection, not to a thread: it may be given back on another thread than the
// one that took it.
class LockGate {
 public:
  // wait: how long a writer waits for its turn before it goes on and lets SQLite decide (the busy
  // time-out), so an unforeseen wait cycle costs no more than SQLite's own locking would.
  explicit LockGate(std::chrono::milliseconds wait) : wait_(wait) {}

  // With may_wait false, for a connection that may hold a lock a writer in the gate waits to see go:
  // only a turn that is free now.
  [[nodiscard]] bool EnterWrite(bool may_wait);
  void LeaveWrite();

  // What the gate holds now, for checks that nothing was left taken.
  struct State {
    bool turn_taken = false;
    std::size_t waiting_writers = 0;
  };
  [[nodiscard]] State state();

 private:
  // A writer waiting for the turn, woken alone when the turn is its own.
  struct Waiter {
    std::condition_variable woken;
  };
  void WakeNextWriter();

  const std::chrono::milliseconds wait_;
  std::mutex mu_;
  bool turn_taken_ = false;
  std::deque<Waiter*> waiting_;  // oldest first
};

}  // namespace platform::db
