#pragma once
// For tests and benchmarks: a program run in a directory of its own as a child process, its standard
// output and error kept in files there, or a function run in a forked copy; killed with the object.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

// Open-file limits for a child; zero keeps the one it inherits.
struct DescriptorLimits {
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
 public:
  // Starts binary in dir with env added to this process's environment; its output files are named
  // prefix + "stdout" and prefix + "stderr". in_child runs in the child just before the program starts
  // (pinning it to cores, say); it must not start threads.
  ChildProcess(const char* binary, const std::string& dir, Environment env, const std::string& prefix = ".",
               DescriptorLimits limits = {}, const std::function<void()>& in_child = {});
  // Runs body in a forked copy of this process, which ends with body's result; its output goes where this
  // process's does, and Stdout and Stderr are empty. Fork before any thread starts: only the calling thread
  // is copied.
  explicit ChildProcess(const std::function<int()>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Waits until standard error holds text, or the process ends, or the time is up.
  [[nodiscard]] bool WaitForStderr(const std::string& text,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits for the process to end; its exit status (128 + the signal for one a signal ended), or -1 when
  // it did not end in time.
  int WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  [[nodiscard]] std::string Stdout() const;
  [[nodiscard]] std::string Stderr() const;
  void Signal(int sig) const;
  void Kill();

 private:
  // Notes the exit status once the process has ended; true when it has.
  bool Reap();

  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
  bool exited_ = false;
  int status_ = -1;
};

// The whole of a file; empty when it cannot be read.
[[nodiscard]] std::string ReadFile(const std::string& path);

}  // namespace platform::testing
