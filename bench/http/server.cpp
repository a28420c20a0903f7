// The HTTP layer alone under load: one route that answers a short text.
// Usage: http_bench_server [port] [threads]   (port: else $PORT, else 18080; threads 0: one per core)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/http/server.hpp"

int main(int argc, char** argv) {
  const char* port_env = std::getenv("PORT");
  std::string port = argc > 1 ? argv[1] : port_env != nullptr ? port_env : "18080";
  platform::http::Settings settings;
  if (argc > 2) settings.threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));

  // Signals wait on a thread of their own, so the pool's threads never take them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  platform::http::Server server(settings);
  server.Handle("/", [](platform::http::ResponseWriter w, platform::http::Request) {
    w.SetHeader("Content-Type", "text/plain; charset=utf-8");
    w.Write("hello, world\n");
    w.End();
  });
  if (auto listening = server.Listen(port); !listening) {
    std::fprintf(stderr, "%s\n", listening.error().message.c_str());
    return 1;
  }
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    server.Stop();
  });
  std::fprintf(stderr, "listening on :%u\n", static_cast<unsigned>(server.port()));
  auto served = server.Run();
  stopper.join();
  if (!served) {
    std::fprintf(stderr, "%s\n", served.error().message.c_str());
    return 1;
  }
  return 0;
}
