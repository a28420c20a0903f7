#pragma once
// An asynchronous HTTP/1.1 server: one io_context run by a pool of threads, a strand per connection.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"
#include "platform/http/handler.hpp"

namespace platform::http {

// Every limit the server applies. Event streams and WebSockets have no time-out of any kind.
struct Limits {
  // From the moment a connection waits for a request until its header is complete; also bounds an idle
  // keep-alive connection. A partial request then gets 408, an idle connection is closed. Zero: none.
  std::chrono::milliseconds header_timeout{30'000};
  std::size_t max_header_bytes = std::size_t{1} << 20;  // 431 beyond
  std::size_t max_body_bytes = std::size_t{10} << 20;   // 413 beyond
  std::size_t max_websocket_message_bytes = std::size_t{16} << 20;
};

struct Settings {
  unsigned threads = 0;  // zero: one per CPU the process may run on
  Limits limits;
};

class Server {
 public:
  explicit Server(Settings settings = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Register every route before Run.
  void Handle(std::string path, Handler handler);

  // Listens on all interfaces: IPv6 and IPv4 on one socket, IPv4 alone where IPv6 is unavailable.
  // port_text is a decimal port; "0" picks a free one.
  [[nodiscard]] Result<void> Listen(std::string_view port_text);
  // The bound port, once listening.
  [[nodiscard]] std::uint16_t port() const;

  // Serves on the calling thread and the pool until Stop (no error) or until the listener fails.
  [[nodiscard]] Result<void> Run();
  // From any thread. Cancels every request context and ends Run. Writers and WebSockets may outlive the
  // server: what they send once it is destroyed goes nowhere, and their callbacks may not run.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Raises this process's soft limit of open descriptors to its hard limit, as the Go and Node.js runtimes
// do: each connection holds one, and the usual soft default of 1,024 would let a thousand idle clients
// shut everyone else out. Returns the soft limit in force afterwards. Call before threads start.
std::uint64_t RaiseDescriptorLimit();

}  // namespace platform::http
