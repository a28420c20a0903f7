#pragma once
// For tests and benchmarks that start a server program: a loopback port to give it, and a wait until it
// listens there.
#include <chrono>

namespace platform::testing {

// A port that was free a moment ago.
[[nodiscard]] int FreePort();

// Whether a connection to 127.0.0.1:port is accepted within limit, tried every 10 ms.
[[nodiscard]] bool WaitUntilAccepting(int port, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace platform::testing
