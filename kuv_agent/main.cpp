// kuv_agent: answers its user's task and message events on a kuv server through a chat model.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "kuv_agent/app.hpp"
#include "kuv_agent/log.hpp"

namespace {

int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  int saved = errno;
  // Only async-signal-safe work here; the signal task does the rest.
  [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], "s", 1);
  errno = saved;
}

// Catches SIGINT and SIGTERM from now on; the first one stops the run, later ones change nothing.
void StartSignalTask(std::stop_source run) {
  if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  ::fcntl(signal_pipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  std::thread([run]() mutable {
    char byte = 0;
    while (::read(signal_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    kuv_agent::Log("Received shutdown signal, stopping...");
    run.request_stop();
  }).detach();
}

}  // namespace

int main() {
  // A peer that goes away must end a transfer, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  kuv_agent::RunOptions options;
  options.on_listening = StartSignalTask;
  return kuv_agent::RunAgentProgram(kuv_agent::ProcessEnv(), kuv_agent::ProcessEnvSetter(), ".env", options);
}
