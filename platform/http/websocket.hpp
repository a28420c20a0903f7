#pragma once
// WebSocket upgrade from inside a handler. No pings, no time-outs, no compression.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

namespace platform::http {

// Any "Upgrade" header makes a request an upgrade request.
[[nodiscard]] bool IsUpgrade(const Request& r);

// The default origin check: no "Origin" header, or an origin whose host (with port) equals the request's
// Host, ignoring case.
[[nodiscard]] bool SameOrigin(const Request& r);

struct WebSocketOptions {
  // Picks from the protocols the client offered (empty when it offered none); empty picks none. A pick
  // that the client did not offer is kept for the handler but not named in the handshake, so a server
  // may speak a default protocol to clients that name none.
  std::function<std::string(const std::vector<std::string>& offered)> choose_subprotocol;
  // Null: SameOrigin.
  std::function<bool(const Request&)> check_origin;
};

class WebSocket {
 public:
  using MessageHandler = std::function<void(std::string message)>;
  using ClosedHandler = std::function<void()>;

  virtual ~WebSocket() = default;

  // Starts receiving. Messages arrive one at a time, in order, on an I/O thread, so the handler must not
  // block; `on_closed` runs once when the socket has closed, from either side, after which both handlers
  // are released.
  virtual void Start(MessageHandler on_message, ClosedHandler on_closed) = 0;
  // Queues a text message; from any thread. `sent` runs on the socket's I/O thread once the message is
  // written or dropped with a closed socket, never inside Send.
  virtual void Send(std::string text, std::function<void()> sent = nullptr) = 0;
  // Sends a close frame after what is queued; the context is cancelled at once.
  virtual void Close(int code = 1000, std::string reason = "") = 0;
  // Send and Close called on the socket's I/O thread (from its handlers or from Post) take effect before
  // they return, in the order of the calls; from other threads they take effect soon after, in order.
  // Runs fn on the socket's I/O thread, one at a time with its handlers, also once it has closed. For work
  // that ends in a Send: it then waits behind no one but this socket's other I/O.
  virtual void Post(std::function<void()> fn) = 0;

  [[nodiscard]] virtual const std::string& subprotocol() const = 0;
  // The upgrade request's context with the values handlers put there; cancelled when the socket closes.
  [[nodiscard]] virtual const Context& context() const = 0;
};

// Completes the handshake on the request's connection, or answers the refusal (403 origin, 405 method,
// 400 malformed handshake), writes the reason to standard error and returns null.
[[nodiscard]] std::shared_ptr<WebSocket> AcceptWebSocket(ResponseWriter& w, const Request& r,
                                                         WebSocketOptions options = {});

}  // namespace platform::http
