#pragma once
// Internal to platform/http: one HTTP/1.1 connection, all of its work on its strand.
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/core/context.hpp"
#include "platform/http/router.hpp"
#include "platform/http/server.hpp"

namespace platform::http::detail {

using tcp = boost::asio::ip::tcp;

// The turns of a server's I/O threads to go on with a request's work where it was read; at most limit at
// once.
class InlineTurns {
 public:
  explicit InlineTurns(unsigned limit) : limit_(limit) {}
  [[nodiscard]] bool TryTake() {
    unsigned taken = taken_.load(std::memory_order_relaxed);
    while (taken < limit_) {
      if (taken_.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  void GiveBack() { taken_.fetch_sub(1, std::memory_order_relaxed); }

 private:
  const unsigned limit_;
  std::atomic<unsigned> taken_{0};
};

// A server's io_context, owned by the server and by every connection: a writer another thread still holds
// keeps its connection's socket and timer, and so the services they belong to, after the server is gone.
// Shutdown drops every pending handler while those services still stand; a strand refuses work from then on.
class IoContext : public boost::asio::io_context {
 public:
  using boost::asio::io_context::shutdown;
};

// What every connection of one server shares.
struct ServerShared {
  ServerShared(std::shared_ptr<IoContext> io_context, Limits server_limits, Router routes,
               Context root_context, unsigned io_threads)
      : io(std::move(io_context)),
        limits(server_limits),
        router(std::move(routes)),
        root(std::move(root_context)),
        inline_turns(io_threads > 0 ? io_threads - 1 : 0) {}
  // First, so that it outlives the rest.
  const std::shared_ptr<IoContext> io;
  Limits limits;
  Router router;
  Context root;
  // All threads but one: that one is always free for every other connection.
  mutable InlineTurns inline_turns;
};

// Bytes of a response on their way to the socket.
struct Outgoing {
  std::string bytes;
  std::function<void()> written;
  bool last = false;   // the response is complete after these bytes
  bool close = false;  // and the connection closes
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Receives the socket and the cancellers that end the request's context, for a protocol switch.
  using HandOff = std::function<void(tcp::socket, std::vector<Canceller>)>;

  Connection(tcp::socket socket, std::shared_ptr<const ServerShared> shared);
  ~Connection();

  void Start();
  // Both may be called from any thread.
  void Post(Outgoing out);
  void PostHandOff(HandOff take);
  // True on the thread running the current request's handler, which then may Defer instead of Post:
  // deferred bytes are queued as soon as the handler returns, without a trip through the scheduler.
  [[nodiscard]] bool InHandler() const {
    return handler_thread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  void Defer(Outgoing out) { deferred_.push_back(std::move(out)); }
  // The server's turns, on the thread running the current request's handler; null on any other.
  [[nodiscard]] InlineTurns* InlineTurnsHere() const {
    return InHandler() ? &shared_->inline_turns : nullptr;
  }

  [[nodiscard]] const tcp::socket::executor_type& executor() const { return executor_; }
  // For whoever takes the socket over: it must not outlive the io_context.
  [[nodiscard]] std::shared_ptr<const void> io() const { return shared_->io; }
  [[nodiscard]] const Limits& limits() const { return shared_->limits; }

 private:
  void ReadRequest();
  void OnHeader(boost::system::error_code ec);
  void OnBody(boost::system::error_code ec);
  void OnReadError(boost::system::error_code ec);
  void Dispatch();
  void StartWatch();
  void OnWatch(boost::system::error_code ec, std::size_t bytes);
  void Enqueue(Outgoing out);
  void WriteNext();
  void OnWrite(boost::system::error_code ec);
  // Pops the written front of the queue; true when that completed the response.
  bool Written();
  void ResponseComplete(bool close);
  void ReplyAndClose(int status, std::string_view message);
  void LingeringClose();
  void Drain();
  void Close();
  void DoHandOff();

  // First, so that the io_context it holds outlives the socket and the timer.
  std::shared_ptr<const ServerShared> shared_;
  tcp::socket socket_;
  const tcp::socket::executor_type executor_;
  boost::asio::steady_timer timer_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::string remote_;
  Context context_;
  Canceller cancel_;
  Canceller request_cancel_;
  std::deque<Outgoing> queue_;
  std::vector<Outgoing> deferred_;
  std::atomic<std::thread::id> handler_thread_{};
  HandOff hand_off_;
  std::array<char, 4096> drain_buffer_{};

  bool writing_ = false;
  bool reading_header_ = false;
  bool header_timed_out_ = false;
  bool in_response_ = false;
  bool last_queued_ = false;    // the end of the current response is queued
  bool watching_ = false;       // a read is pending while the response is in progress
  bool response_done_ = false;  // the watch read was cancelled so the next request can be read
  bool peer_gone_ = false;
  bool keep_alive_ = false;
  bool hand_off_pending_ = false;
  bool closed_ = false;
};

}  // namespace platform::http::detail
