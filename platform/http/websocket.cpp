/*
 * Turns an HTTP upgrade request into a WebSocket session. AcceptWebSocket checks the request,
 * takes the connection from the response writer and creates the session; Open later receives the
 * socket and does the handshake. After that, one chain of reads feeds the message handler and one
 * chain of writes drains a queue. Start, Send, Close and Post reach the session through its
 * executor, where its state is changed. A failed handshake, a read or write error and a completed
 * close all end in Finish.
 */
#include "platform/http/websocket.hpp"

#include <exception>
#include <list>
#include <optional>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/core/line_log.hpp"
#include "platform/http/connection.hpp"
#include "platform/http/exchange.hpp"
#include "platform/http/headers.hpp"
#include "platform/http/request_data.hpp"

namespace platform::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// The token must fill a whole entry of a comma-separated list: "keep-alive, Upgrade" matches
// "upgrade" at its second entry, while "upgrades" would not.
bool AnyHasToken(const std::vector<std::string_view>& values, std::string_view token) {
  for (std::string_view list : values) {
    while (true) {
      std::size_t comma = list.find(',');
      if (EqualsIgnoreCase(TrimSpace(list.substr(0, comma)), token)) return true;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return false;
}

// The key is the base64 text of 16 bytes: 22 digits and "==".
bool ValidKey(std::string_view key) {
  // 16 bytes are 128 bits; 21 digits of 6 bits hold only 126, so 22 are needed, and padding brings
  // the text to 24.
  if (key.size() != 24 || !key.ends_with("==")) return false;
  for (char c : key.substr(0, 22)) {
    bool digit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!digit) return false;
  }
  return true;
}

// Keeps the client's order across repeated headers and drops empty entries: "chat, ,v2" gives
// "chat" and "v2".
std::vector<std::string> OfferedProtocols(const Request& r) {
  std::vector<std::string> offered;
  for (std::string_view list : r.HeaderValues("Sec-WebSocket-Protocol")) {
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view name = TrimSpace(list.substr(0, comma));
      if (!name.empty()) offered.emplace_back(name);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return offered;
}

// The detailed reason goes to the log only, while the client gets the general text for the status.
// The null result lets AcceptWebSocket return this call directly.
std::shared_ptr<WebSocket> Refuse(ResponseWriter& w, int status, std::string_view reason) {
  LogLine("websocket: " + std::string(reason));
  if (status == 400) w.SetHeader("Sec-WebSocket-Version", "13");
  const char* text = status == 403 ? "Forbidden" : status == 405 ? "Method Not Allowed" : "Bad Request";
  WriteError(w, status, text);
  return nullptr;
}

// Pending operations hold a shared pointer to the session, so it lives on until they complete even
// if the caller drops its own. reading_ and writing_ allow one operation of each kind at a time.
// The other flags are set once and not cleared: closing_ stops new sends and message delivery,
// closed_ stops everything.
class WebSocketSession final : public WebSocket, public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(std::shared_ptr<const void> io, tcp::socket::executor_type executor, Request request,
                   std::string subprotocol, bool name_subprotocol, std::size_t message_limit)
      : io_(std::move(io)),
        executor_(std::move(executor)),
        request_(std::move(request)),
        subprotocol_(std::move(subprotocol)),
        name_subprotocol_(name_subprotocol),
        message_limit_(message_limit) {
    // Derived now because request_ is released after the handshake, while the context is used for
    // the whole session.
    std::tie(context_, cancel_) = request_->context().WithCancel();
  }

  // On the strand, once the HTTP connection has let go of the socket.
  void Open(tcp::socket socket, std::vector<Canceller> owners) {
    owners_ = std::move(owners);
    if (closed_) return;
    stream_.emplace(std::move(socket));
    // No handshake or idle timeout and no keep-alive pings, so the stream itself does not drop a
    // quiet peer.
    stream_->set_option(ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
    // A longer message fails the read, and OnMessage then ends the session.
    stream_->read_message_max(message_limit_);
    // Left empty when the client did not offer the chosen name, because a client must fail a
    // handshake that names a protocol it did not ask for.
    std::string protocol = name_subprotocol_ ? subprotocol_ : std::string();
    stream_->set_option(ws::stream_base::decorator([protocol](ws::response_type& res) {
      if (!protocol.empty()) res.set(beast::http::field::sec_websocket_protocol, protocol);
    }));
    stream_->async_accept(request_->data().message, [self = shared_from_this()](error_code ec) {
      // The handshake was the request's last use; an idle socket should not keep its header fields.
      self->request_.reset();
      if (ec) {
        LogLine("websocket: handshake failed: " + ec.message());
        return self->Finish();
      }
      // Start and the end of the handshake can come in either order, and whichever is second
      // begins the reading. Writing needs only the handshake, so WriteNext now sends whatever was
      // queued before it.
      self->open_ = true;
      if (self->started_) self->ReadNext();
      self->WriteNext();
    });
  }

  void Start(MessageHandler on_message, ClosedHandler on_closed) override {
    // Posted rather than dispatched, so on_closed cannot run inside the call to Start.
    asio::post(executor_, [self = shared_from_this(), on_message = std::move(on_message),
                           on_closed = std::move(on_closed)]() mutable {
      if (self->started_) return;
      self->started_ = true;
      // Finish had no on_closed to call if it ran before Start, so the callback is made here.
      if (self->closed_) {
        if (on_closed) on_closed();
        return;
      }
      self->on_message_ = std::move(on_message);
      self->on_closed_ = std::move(on_closed);
      if (self->open_) self->ReadNext();
    });
  }

  // For each text, sent is called once the session is done with it: after the write, after a
  // failed write, or when the text is dropped because the session is closing. It is no proof of
  // delivery.
  void Send(std::string text, std::function<void()> sent) override {
    asio::dispatch(executor_,
                   [self = shared_from_this(), text = std::move(text), sent = std::move(sent)]() mutable {
                     if (self->closed_ || self->closing_) {
                       // Later, not inside Send: its caller may hold a lock that the callback takes.
                       if (sent) asio::post(self->executor_, std::move(sent));
                       return;
                     }
                     self->queue_.push_back(Item{std::move(text), std::move(sent), std::nullopt});
                     self->WriteNext();
                   });
  }

  void Close(int code, std::string reason) override {
    asio::dispatch(executor_, [self = shared_from_this(), code, reason = std::move(reason)]() mutable {
      if (self->closed_ || self->closing_) return;
      self->closing_ = true;
      // The context is cancelled at once, though the close frame may still wait in the queue.
      self->cancel_.Cancel();
      ws::close_reason why(static_cast<ws::close_code>(code),
                           beast::string_view(reason.data(), reason.size()));
      // Queued last, so texts accepted earlier go out before the close frame. Before the handshake
      // is done it simply waits with them.
      self->queue_.push_back(Item{{}, nullptr, why});
      self->WriteNext();
    });
  }

  void Post(std::function<void()> fn) override { asio::post(executor_, std::move(fn)); }

  const std::string& subprotocol() const override { return subprotocol_; }
  const Context& context() const override { return context_; }

 private:
  // When close is set, the item stands for the close frame, and text and sent are unused.
  struct Item {
    std::string text;
    std::function<void()> sent;
    std::optional<ws::close_reason> close;
  };

  // Most sockets wait far longer than they read. A whole-message read sets aside a frame's worth of
  // buffer before it waits, so an idle socket waits on a read of one byte instead, and the rest of the
  // message is read once it has begun; the buffer goes between messages.
  void ReadNext() {
    if (reading_ || closed_) return;
    reading_ = true;
    stream_->async_read_some(buffer_, 1, [self = shared_from_this()](error_code ec, std::size_t) {
      // An empty or one-byte message is already complete here. For "hello" the first read gets "h"
      // and the second appends "ello" to the same buffer.
      if (ec || self->closed_ || self->stream_->is_message_done()) return self->OnMessage(ec);
      self->stream_->async_read(self->buffer_, [self](error_code ec, std::size_t) { self->OnMessage(ec); });
    });
  }

  void OnMessage(error_code ec) {
    reading_ = false;
    if (closed_) return;
    if (ec) return Finish();
    // The message is copied out first, so the buffer's memory can be given back before the handler
    // runs.
    std::string message = beast::buffers_to_string(buffer_.data());
    buffer_.clear();
    buffer_.shrink_to_fit();
    // After Close the socket only waits for the peer's close frame.
    if (!closing_ && on_message_) {
      // An exception from the handler is logged and the session goes on reading.
      try {
        on_message_(std::move(message));
      } catch (const std::exception& e) {
        LogLine(std::string("websocket: message handler failed: ") + e.what());
      } catch (...) {
        LogLine("websocket: message handler failed");
      }
    }
    // The next read begins only after the handler has returned, so messages are handled one at a
    // time and in order.
    ReadNext();
  }

  // Called whenever something may have become writable: after the handshake, Send, Close and each
  // finished write. The stream permits one write at a time, which writing_ ensures.
  void WriteNext() {
    if (writing_ || queue_.empty() || !open_ || closed_) return;
    writing_ = true;
    // The item stays in the queue during the write because the stream reads from its text; adding
    // to a list does not move existing items.
    Item& item = queue_.front();
    if (item.close) {
      // The result does not matter, since the session is over either way.
      stream_->async_close(*item.close, [self = shared_from_this()](error_code) {
        self->writing_ = false;
        self->Finish();
      });
      return;
    }
    stream_->text(true);
    stream_->async_write(asio::buffer(item.text), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      // Finish has already taken the queue and called its callbacks, so there is no front item
      // left to read.
      if (self->closed_) return;
      Item done = std::move(self->queue_.front());
      // Removed before sent is called, because sent may call Send, which can start the next write
      // at once and would otherwise write this text again.
      self->queue_.pop_front();
      if (done.sent) done.sent();
      if (ec) return self->Finish();
      self->WriteNext();
    });
  }

  void Finish() {
    if (closed_) return;
    // Set before any callback runs, so a Send or Close made from one finds the session closed, and
    // a second Finish does nothing.
    closed_ = true;
    closing_ = true;
    cancel_.Cancel();
    for (auto& owner : owners_) owner.Cancel();
    if (stream_) {
      error_code ignored;
      // Closing the socket makes pending reads and writes complete, and their handlers return on
      // seeing closed_.
      beast::get_lowest_layer(*stream_).close(ignored);
    }
    auto items = std::move(queue_);
    queue_.clear();
    // Dropping the handlers releases what they captured, which may include a pointer to this
    // session.
    on_message_ = nullptr;
    ClosedHandler on_closed = std::move(on_closed_);
    on_closed_ = nullptr;
    for (auto& item : items) {
      if (item.sent) item.sent();
    }
    // Runs last, after the callbacks of all texts still queued.
    if (on_closed) on_closed();
  }

  // First, so that the io_context outlives the strand and the socket.
  const std::shared_ptr<const void> io_;
  const tcp::socket::executor_type executor_;
  std::optional<Request> request_;  // until the handshake is done
  const std::string subprotocol_;
  const bool name_subprotocol_;
  const std::size_t message_limit_;
  Context context_;
  Canceller cancel_;
  std::vector<Canceller> owners_;
  std::optional<ws::stream<tcp::socket>> stream_;
  beast::flat_buffer buffer_;
  // A list rather than a deque, which takes a block of its own even while empty, as a socket mostly is.
  std::list<Item> queue_;
  MessageHandler on_message_;
  ClosedHandler on_closed_;
  bool started_ = false;
  bool open_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace

// Only the presence of the header counts here; AcceptWebSocket checks its tokens.
bool IsUpgrade(const Request& r) { return r.Header("Upgrade").has_value(); }

bool SameOrigin(const Request& r) {
  auto origin = r.Header("Origin");
  // Browsers send Origin with a WebSocket handshake, so a request without one is taken to come
  // from another kind of client.
  if (!origin) return true;
  std::string_view host;
  if (std::size_t scheme = origin->find("://"); scheme != std::string_view::npos) {
    host = origin->substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
  }
  return !host.empty() && EqualsIgnoreCase(host, r.Header("Host").value_or(""));
}

// All checks come before Hijack, while the writer can still send an error. A null result means the
// caller has nothing more to answer. A session is returned before its handshake has run, so Start,
// Send and Close may be called right away.
std::shared_ptr<WebSocket> AcceptWebSocket(ResponseWriter& w, const Request& r, WebSocketOptions options) {
  if (r.method() != "GET") return Refuse(w, 405, "request method is not GET");
  if (r.data().message.version() < 11) return Refuse(w, 400, "HTTP/1.1 or later is required");
  if (!AnyHasToken(r.HeaderValues("Connection"), "upgrade")) {
    return Refuse(w, 400, "'upgrade' token not found in 'Connection' header");
  }
  if (!AnyHasToken(r.HeaderValues("Upgrade"), "websocket")) {
    return Refuse(w, 400, "'websocket' token not found in 'Upgrade' header");
  }
  if (r.Header("Sec-WebSocket-Version").value_or("") != "13") {
    return Refuse(w, 400, "unsupported version: 13 not found in 'Sec-WebSocket-Version' header");
  }
  if (!ValidKey(r.Header("Sec-WebSocket-Key").value_or(""))) {
    return Refuse(w, 400, "'Sec-WebSocket-Key' header must be the base64 text of 16 bytes");
  }
  // A check_origin given by the caller replaces the same-origin rule rather than adding to it.
  bool origin_ok = options.check_origin ? options.check_origin(r) : SameOrigin(r);
  if (!origin_ok) return Refuse(w, 403, "request origin not allowed");

  std::vector<std::string> offered = OfferedProtocols(r);
  std::string chosen = options.choose_subprotocol ? options.choose_subprotocol(offered) : std::string();
  // Worked out before chosen is moved into the session. A name that was not offered is still
  // reported by subprotocol(), but left out of the handshake response.
  bool named = !chosen.empty() && std::find(offered.begin(), offered.end(), chosen) != offered.end();

  std::shared_ptr<detail::Connection> connection = w.exchange().Hijack();
  if (!connection) {
    LogLine("websocket: the response had already begun");
    return nullptr;
  }
  auto session =
      std::make_shared<WebSocketSession>(connection->io(), connection->executor(), r, std::move(chosen),
                                         named, connection->limits().max_websocket_message_bytes);
  // The callback holds the session, keeping it alive until the socket is handed over even if the
  // caller drops the result.
  connection->PostHandOff([session](tcp::socket socket, std::vector<Canceller> owners) {
    session->Open(std::move(socket), std::move(owners));
  });
  return session;
}

}  // namespace platform::http
