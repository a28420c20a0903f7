#pragma once
// Connections of one database in this process take turns at the file's locks here, so none of them
// meets another's lock in SQLite, whose busy handler sleeps up to 100 ms at a time while the file may
// already be free. Writers take the writers' turn in the order they came; a writer about to take the
// exclusive lock (its commit) first waits for the readers already in to finish, and readers that come
// during a commit wait for that commit only, so neither side starves. Other processes still meet
// SQLite's own locking and busy time-out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform::db {

// Every wait is bounded: after `wait` the caller goes on and lets SQLite decide (the busy time-out), so
// an unforeseen wait cycle costs no more than SQLite's own locking would. A call that may not wait
// takes only what is free now.
class LockGate {
 public:
  explicit LockGate(std::chrono::milliseconds wait) : wait_(wait) {}

  // A connection about to take a read lock of the file. Waits only for a commit under way when it came.
  void EnterRead(bool may_wait);
  void LeaveRead();

  // The writers' turn, from a connection's first write until its transaction ends.
  [[nodiscard]] bool EnterWrite(bool may_wait);
  void LeaveWrite();

  // The turn's holder about to take the exclusive lock: new readers wait from here on, and the call
  // returns once the readers in the gate are down to own_reads (the holder's own). With may_wait false
  // it only marks the commit.
  void BeginCommit(int own_reads, bool may_wait);
  void EndCommit();

  // What the gate holds now, for checks that nothing was left taken.
  struct State {
    int readers = 0;
    bool turn_taken = false;
    bool committing = false;
    std::size_t waiting_writers = 0;
    int waiting_readers = 0;
    [[nodiscard]] bool idle() const { return readers == 0 && !turn_taken && !committing; }
  };
  [[nodiscard]] State state();

 private:
  using Clock = std::chrono::steady_clock;
  // A writer waiting for the turn, woken alone when the turn is its own.
  struct Waiter {
    std::condition_variable woken;
  };
  void WakeNextWriter();

  const std::chrono::milliseconds wait_;
  std::mutex mu_;
  // Each side waits on a signal of its own, so a change wakes only those it may let go.
  std::condition_variable commit_ended_;  // readers waiting for a commit to end
  std::condition_variable reader_left_;   // the commit waiting for readers to go
  int readers_ = 0;
  int waiting_readers_ = 0;
  bool turn_taken_ = false;
  bool committing_ = false;
  std::uint64_t commits_ = 0;    // commits ended: a reader waits for the one it met only
  std::deque<Waiter*> waiting_;  // writers waiting for the turn, oldest first
};

}  // namespace platform::db
