#pragma once
// One bounded pool of worker threads shared by the whole process (GraphQL operations, their concurrent
// fields and list elements, agent tool calls). Work that fans out runs as a group: the caller claims the
// group's jobs itself alongside idle workers and waits only for jobs another thread has already started, so
// groups nested to any depth never deadlock and never need a free worker, and no request can make the
// process start threads.
// Ours rather than asio's thread_pool: a join there can only wait, so jobs that fan out stall a full pool.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkPool {
 public:
  // threads == 0: one per CPU the process may run on, at least two.
  explicit WorkPool(std::size_t threads = 0);
  // Waits for the jobs already queued and for the running ones.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The process-wide pool; it is never destroyed, so jobs still running at exit are simply cut off.
  [[nodiscard]] static WorkPool& Shared();

  // Runs job on a worker later. A job should not wait for outside events (a subscriber's next event,
  // a socket): it would hold a worker; wait by callback and submit again instead. An exception a job
  // throws is written to standard error and goes no further.
  void Submit(std::function<void()> job);

  // While one is alive, this thread's Submit calls to any pool are held and queued together when it
  // ends (or when the outermost of nested ones ends): one lock and a wake-up per idle worker instead of
  // one each. For a thread that fans one event out to many waiting callers.
  class [[nodiscard]] Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };

  // Runs job(0) … job(n - 1) and returns once all have ended. The calling thread takes jobs in index order
  // until none is left, while at most max_parallel - 1 idle workers (no cap when 0) take others; it then
  // waits for the jobs that are still running elsewhere. With n == 1 (or max_parallel == 1) everything runs
  // on the caller. The first exception thrown by a job is rethrown here after every job has ended.
  void RunGroup(std::size_t n, const std::function<void(std::size_t)>& job, std::size_t max_parallel = 0);

  [[nodiscard]] std::size_t threads() const { return workers_.size(); }

 private:
  void WorkerLoop();
  void SubmitAll(std::vector<std::function<void()>>& jobs);
  // Workers neither running a job nor about to take a queued one; under mu_.
  std::size_t IdleLocked() const;

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::size_t busy_ = 0;  // workers running a job
  std::vector<std::thread> workers_;
};

}  // namespace platform
