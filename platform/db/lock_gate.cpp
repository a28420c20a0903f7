#include "platform/db/lock_gate.hpp"

#include <algorithm>

namespace platform::db {

void LockGate::EnterRead(bool may_wait) {
  std::unique_lock lock(mu_);
  if (committing_ && may_wait) {
    const std::uint64_t met = commits_;
    ++waiting_readers_;
    if (commit_ended_.wait_until(lock, Clock::now() + wait_, [&] { return commits_ != met; })) return;
    --waiting_readers_;
  }
  // Counted even when it did not wait: a commit still waiting for readers then waits for this one too,
  // which is running, not waiting.
  ++readers_;
}

void LockGate::LeaveRead() {
  std::lock_guard lock(mu_);
  --readers_;
  // Only a commit waits for readers to go.
  if (committing_) reader_left_.notify_one();
}

bool LockGate::EnterWrite(bool may_wait) {
  std::unique_lock lock(mu_);
  if (!turn_taken_ && waiting_.empty()) {
    turn_taken_ = true;
    return true;
  }
  if (!may_wait) {
    // One that holds a read lock may not queue, but a free turn is better taken than refused by SQLite.
    if (turn_taken_) return false;
    turn_taken_ = true;
    return true;
  }
  Waiter me;
  waiting_.push_back(&me);
  const bool mine = me.woken.wait_until(lock, Clock::now() + wait_,
                                        [&] { return !turn_taken_ && waiting_.front() == &me; });
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &me));
  if (mine) {
    turn_taken_ = true;
    return true;
  }
  // The next in line may be free to go now.
  WakeNextWriter();
  return false;
}

void LockGate::LeaveWrite() {
  std::lock_guard lock(mu_);
  turn_taken_ = false;
  WakeNextWriter();
}

void LockGate::WakeNextWriter() {
  if (!turn_taken_ && !waiting_.empty()) waiting_.front()->woken.notify_one();
}

void LockGate::BeginCommit(int own_reads, bool may_wait) {
  std::unique_lock lock(mu_);
  committing_ = true;
  if (!may_wait) return;
  (void)reader_left_.wait_until(lock, Clock::now() + wait_, [&] { return readers_ <= own_reads; });
}

void LockGate::EndCommit() {
  std::lock_guard lock(mu_);
  committing_ = false;
  ++commits_;
  // The readers that waited are in as of now, before any next commit can start: that commit waits for
  // them, so back-to-back commits cannot keep a reader out.
  readers_ += waiting_readers_;
  waiting_readers_ = 0;
  commit_ended_.notify_all();
}

LockGate::State LockGate::state() {
  std::lock_guard lock(mu_);
  return {readers_, turn_taken_, committing_, waiting_.size(), waiting_readers_};
}

}  // namespace platform::db
