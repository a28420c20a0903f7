/*
 * Forks a child, either to run a program with its output sent to files or to run a function, and
 * follows it by process id. Reap and Kill are the two places that collect the child, and both set
 * exited_. After that no signal or wait uses the id, which the system may have given to another
 * process. The waiting methods poll Reap and the output files every 10 ms.
 */
#include "platform/testing/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace platform::testing {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ChildProcess::ChildProcess(const char* binary, const std::string& dir, Environment env,
                           const std::string& prefix, DescriptorLimits limits,
                           const std::function<void()>& in_child)
    : out_path_(dir + "/" + prefix + "stdout"), err_path_(dir + "/" + prefix + "stderr") {
  std::fflush(nullptr);  // or the child would write what this process has buffered a second time
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // From here on the child must end in execl or _exit, never by returning into the caller's
    // code. A failure shows only as an exit status: 127 for the directory or the program, 126 for
    // the limits.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (limits.soft != 0 || limits.hard != 0) {
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      if (limits.hard != 0) limit.rlim_max = limits.hard;
      if (limits.soft != 0) limit.rlim_cur = limits.soft;
      // With an inherited hard limit of 1024, asking for soft 4096 alone gives 1024; asking for
      // hard 100 alone lowers an inherited soft 1024 to 100.
      if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;  // refused otherwise
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    if (in_child) in_child();
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
}

ChildProcess::ChildProcess(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Stays 1 when body throws, so an exception ends the child as a failure.
    int status = 1;
    try {
      status = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child process: %s\n", e.what());
    }
    std::fflush(nullptr);
    _exit(status);  // not exit: the parent's objects, copied in, are not this process's to tear down
  }
}

ChildProcess::~ChildProcess() { Kill(); }

// SIGKILL cannot be caught, so the blocking wait ends soon, and it leaves no zombie. The status is
// not kept: WaitForExit after a Kill that ended the child returns -1.
void ChildProcess::Kill() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    exited_ = true;
  }
}

void ChildProcess::Signal(int sig) const {
  if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

bool ChildProcess::Reap() {
  if (exited_) return true;
  int st = 0;
  // WNOHANG makes waitpid return 0 while the child still runs. A child ended by SIGTERM, signal
  // 15, gets status 143.
  if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
  exited_ = true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

bool ChildProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Stderr().find(text) != std::string::npos) return true;
    // Reads the file again, because the child may have written the text between the read above and
    // its end.
    if (Reap()) return Stderr().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Reap() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exited_ ? status_ : -1;
}

std::string ChildProcess::Stdout() const { return ReadFile(out_path_); }
std::string ChildProcess::Stderr() const { return ReadFile(err_path_); }

}  // namespace platform::testing
