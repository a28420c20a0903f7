#include "platform/db/lock_gate.hpp"

#include <algorithm>

namespace platform::db {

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
  const bool mine = me.woken.wait_until(lock, std::chrono::steady_clock::now() + wait_,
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

LockGate::State LockGate::state() {
  std::lock_guard lock(mu_);
  return {turn_taken_, waiting_.size()};
}

}  // namespace platform::db
