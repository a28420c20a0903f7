/*
 * Finds a port by letting the system choose one, and detects a listening server by connecting to
 * it.
 */
#include "platform/testing/port.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <thread>

namespace platform::testing {

namespace asio = boost::asio;

int FreePort() {
  asio::io_context io;
  // Port 0 asks the system for an unused port. The acceptor closes on return, which frees the port
  // for the caller's server.
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(), 0));
  return acceptor.local_endpoint().port();
}

bool WaitUntilAccepting(int port, std::chrono::milliseconds limit) {
  const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  for (auto deadline = std::chrono::steady_clock::now() + limit;;) {
    // Each try uses a new socket, and the deadline is checked only after a failure, so even a zero
    // limit gives one try.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect(at, ec);
    if (!ec) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace platform::testing
