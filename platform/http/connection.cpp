/*
 * Runs one HTTP/1.1 connection as a chain of asynchronous steps: ReadRequest reads the head,
 * OnHeader and OnBody complete the message, Dispatch runs the handler, and ResponseComplete reads
 * the next request or closes. Response bytes pass through queue_, which WriteNext and OnWrite
 * empty in order. While a response stays open, a watch read notices a client that leaves and
 * cancels the request's context. The connection's state has no lock, so other threads go through
 * Post or PostHandOff. Pending operations hold a shared_ptr to the connection, and closed_ tells
 * late completions to stop.
 */
#include "platform/http/connection.hpp"

#include <exception>
#include <string>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include "platform/core/line_log.hpp"
#include "platform/http/exchange.hpp"
#include "platform/http/headers.hpp"
#include "platform/http/request_data.hpp"
#include "platform/http/url.hpp"

namespace platform::http::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {

// Bytes a client may send ahead while a response is in progress. Beyond it the connection stops reading
// until the response ends, and so no longer notices a client that leaves meanwhile.
constexpr std::size_t kMaxReadAhead = 64 * 1024;
// Room offered to each watch read; the bytes land in buffer_, where the parser of the next request
// finds them.
constexpr std::size_t kWatchReadSize = 4096;
// How long a closing connection keeps reading so the client sees the last response rather than a reset.
constexpr std::chrono::milliseconds kLinger{500};

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

// Gives the peer as address:port, or an empty string when the socket can't name it. An IPv4-mapped
// address is shown as plain IPv4, and an IPv6 address gets brackets to set its colons apart from
// the port's.
std::string Endpoint(const tcp::socket& socket) {
  error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return "";
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  std::string text = address.to_string();
  if (address.is_v6()) text = '[' + text + ']';
  return text + ':' + std::to_string(endpoint.port());
}

// Splits the target into path and query; the path is percent-decoded. False for a target that is neither
// origin-form, absolute-form nor "*".
bool ParseTarget(RequestData& data) {
  std::string_view target = data.target;
  std::string_view path = target;
  if (target == "*") {
    data.path = "*";
    return true;
  }
  if (!target.starts_with('/')) {
    std::size_t scheme = target.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return false;
    std::size_t slash = target.find_first_of("/?", scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
  }
  // The fragment goes first, so that a question mark inside it doesn't start a query.
  std::size_t hash = path.find('#');
  if (hash != std::string_view::npos) path = path.substr(0, hash);
  std::size_t question = path.find('?');
  if (question != std::string_view::npos) {
    data.raw_query = path.substr(question + 1);
    path = path.substr(0, question);
  }
  // Decoding comes after the split, so an encoded %3F stays part of the path.
  auto decoded = PercentDecode(path, false);
  if (!decoded) return false;
  data.path = decoded->empty() ? "/" : std::move(*decoded);
  return true;
}

// Builds a whole response as text, for errors found before a handler runs. Status 400 with a
// message gives the body "400 Bad Request: " and the message; Content-Length counts that body.
std::string PlainReply(int status, std::string_view message) {
  auto reason = bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(status)));
  std::string body = std::to_string(status) + ' ' + std::string(View(reason));
  if (!message.empty()) body.append(": ").append(message);
  return "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(View(reason)) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

Connection::Connection(tcp::socket socket, std::shared_ptr<const ServerShared> shared)
    : shared_(std::move(shared)),
      socket_(std::move(socket)),
      executor_(socket_.get_executor()),
      timer_(executor_),
      remote_(Endpoint(socket_)) {
  std::tie(context_, cancel_) = shared_->root.WithCancel();
  error_code ignored;
  socket_.non_blocking(true, ignored);  // WriteNext first tries to write at once
}

Connection::~Connection() {
  request_cancel_.Cancel();
  cancel_.Cancel();
}

// Needs a shared_ptr that already owns the connection, so the constructor can't do this itself.
void Connection::Start() {
  asio::post(executor_, [self = shared_from_this()] { self->ReadRequest(); });
}

void Connection::Post(Outgoing out) {
  asio::post(executor_,
             [self = shared_from_this(), out = std::move(out)]() mutable { self->Enqueue(std::move(out)); });
}

void Connection::PostHandOff(HandOff take) {
  asio::post(executor_, [self = shared_from_this(), take = std::move(take)]() mutable {
    self->hand_off_ = std::move(take);
    self->hand_off_pending_ = true;
    // A pending watch read still uses the socket and buffer_, so the socket can't move until that
    // read has completed; cancelling it brings the completion on.
    if (self->watching_) {
      error_code ignored;
      self->socket_.cancel(ignored);  // OnWatch completes the hand-off
    } else {
      self->DoHandOff();
    }
  });
}

void Connection::ReadRequest() {
  if (closed_) return;
  // A parser serves one message, so each request gets a new one. buffer_ stays, since it may
  // already hold the start of this request.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(shared_->limits.max_header_bytes));
  parser_->body_limit(shared_->limits.max_body_bytes);
  reading_header_ = true;
  header_timed_out_ = false;
  if (shared_->limits.header_timeout.count() > 0) {
    timer_.expires_after(shared_->limits.header_timeout);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      // The wait may have expired just before it was cancelled; reading_header_ then keeps it from
      // cancelling the body read.
      if (ec || !self->reading_header_) return;
      self->header_timed_out_ = true;
      error_code ignored;
      self->socket_.cancel(ignored);
    });
  }
  bhttp::async_read_header(socket_, buffer_, *parser_,
                           [self = shared_from_this()](error_code ec, std::size_t) { self->OnHeader(ec); });
}

void Connection::OnHeader(error_code ec) {
  reading_header_ = false;
  timer_.cancel();
  if (closed_) return;
  if (ec) {
    if (header_timed_out_ && ec == asio::error::operation_aborted) {
      // A client that began a request hears why; an idle keep-alive connection is just closed.
      if (buffer_.size() > 0) return ReplyAndClose(408, "");
      return Close();
    }
    return OnReadError(ec);
  }
  if (parser_->is_done()) return Dispatch();
  const auto& message = parser_->get();
  auto expect = message.find(bhttp::field::expect);
  if (expect != message.end() && message.version() >= 11 &&
      EqualsIgnoreCase(TrimSpace(View(expect->value())), "100-continue")) {
    // The interim reply isn't marked last, so it leaves through the queue without completing a
    // response. A client may hold its body back until it arrives.
    Enqueue(Outgoing{"HTTP/1.1 100 Continue\r\n\r\n", nullptr, false, false});
  }
  bhttp::async_read(socket_, buffer_, *parser_,
                    [self = shared_from_this()](error_code ec, std::size_t) { self->OnBody(ec); });
}

void Connection::OnBody(error_code ec) {
  if (closed_) return;
  if (ec) return OnReadError(ec);
  Dispatch();
}

void Connection::OnReadError(error_code ec) {
  if (ec == bhttp::error::header_limit) return ReplyAndClose(431, "");
  if (ec == bhttp::error::body_limit) return ReplyAndClose(413, "request body too large");
  // Comparing categories tells HTTP parse errors from socket errors: a reset connection closes
  // without a reply, while a malformed request gets 400.
  if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message ||
      ec.category() != bhttp::make_error_code(bhttp::error::bad_target).category()) {
    return Close();
  }
  ReplyAndClose(400, "");
}

void Connection::Dispatch() {
  auto data = std::make_shared<RequestData>();
  data->message = parser_->release();
  parser_.reset();
  data->target = View(data->message.target());
  data->remote = remote_;
  if (!ParseTarget(*data)) return ReplyAndClose(400, "malformed request target");

  keep_alive_ = data->message.keep_alive();
  Context context;
  std::tie(context, request_cancel_) = context_.WithCancel();
  Exchange::Options options;
  options.head = data->message.method() == bhttp::verb::head;
  options.http10 = data->message.version() < 11;
  options.keep_alive = keep_alive_;
  auto exchange = std::make_shared<Exchange>(shared_from_this(), options);
  in_response_ = true;
  last_queued_ = false;
  handler_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  try {
    shared_->router.Serve(ResponseWriter(exchange), Request(std::move(data), std::move(context)));
  } catch (const std::exception& e) {
    LogLine(std::string("http: handler failed: ") + e.what());
  } catch (...) {
    LogLine("http: handler failed");
  }
  // Read before the reset, so it is also true for a response that the reset itself ends;
  // last_queued_ tells the two apart below.
  bool open = !exchange->Ended();
  exchange.reset();  // a writer the handler dropped ends the response here
  // Cleared before the deferred bytes are queued: a callback that Enqueue runs then finds
  // InHandler false, so it posts instead of adding to deferred_.
  handler_thread_.store(std::thread::id(), std::memory_order_relaxed);
  auto deferred = std::move(deferred_);
  deferred_.clear();
  for (auto& out : deferred) Enqueue(std::move(out));
  // Only a response left open needs the socket watched for a client that leaves.
  if (open && !last_queued_) StartWatch();
}

void Connection::StartWatch() {
  // in_response_ keeps the watch from competing with the request reads, which use the same socket
  // and buffer_; watching_ allows one watch read at a time.
  if (watching_ || closed_ || peer_gone_ || !in_response_ || buffer_.size() >= kMaxReadAhead) return;
  watching_ = true;
  socket_.async_read_some(
      buffer_.prepare(kWatchReadSize),
      [self = shared_from_this()](error_code ec, std::size_t bytes) { self->OnWatch(ec, bytes); });
}

void Connection::OnWatch(error_code ec, std::size_t bytes) {
  watching_ = false;
  if (closed_) return;
  buffer_.commit(bytes);
  // An aborted read comes from our own cancel, for a hand-off or a finished response, and says
  // nothing about the client.
  if (ec && ec != asio::error::operation_aborted) {
    // Closed or reset: either way nobody reads the response any more.
    peer_gone_ = true;
    request_cancel_.Cancel();
  }
  if (hand_off_pending_) return DoHandOff();
  if (response_done_) {
    response_done_ = false;
    return peer_gone_ ? Close() : ReadRequest();
  }
  StartWatch();
}

void Connection::Enqueue(Outgoing out) {
  if (closed_) {
    // The bytes are dropped, but the callback still runs, so a writer waiting for it can go on.
    if (out.written) out.written();
    return;
  }
  if (out.last) last_queued_ = true;
  queue_.push_back(std::move(out));
  if (!writing_) WriteNext();
}

void Connection::WriteNext() {
  while (!queue_.empty()) {
    std::string& bytes = queue_.front().bytes;
    if (!bytes.empty()) {
      // Most responses fit the socket's send buffer; only what it cannot take yet waits for the reactor.
      error_code ec;
      std::size_t sent = socket_.write_some(asio::buffer(bytes), ec);
      // A full send buffer isn't a failure: nothing more was taken, and the rest goes to
      // async_write.
      if (ec == asio::error::would_block || ec == asio::error::try_again) ec = {};
      if (ec) return OnWrite(ec);
      if (sent < bytes.size()) {
        // If the socket took 60000 of 100000 bytes, the last 40000 stay at the front of the queue.
        // They must stay there until OnWrite, because async_write reads from them; adding to the
        // back of a deque doesn't move them.
        bytes.erase(0, sent);
        writing_ = true;
        asio::async_write(socket_, asio::buffer(bytes),
                          [self = shared_from_this()](error_code ec, std::size_t) { self->OnWrite(ec); });
        return;
      }
    }
    if (Written()) return;
  }
}

bool Connection::Written() {
  // The item leaves the queue before its callback runs, so a callback that leads back to Enqueue
  // doesn't find it at the front again.
  Outgoing item = std::move(queue_.front());
  queue_.pop_front();
  if (item.written) item.written();
  if (!item.last) return false;
  ResponseComplete(item.close);
  return true;
}

void Connection::OnWrite(error_code ec) {
  writing_ = false;
  if (closed_) return;
  if (ec) {
    // Closing comes before the callbacks, so bytes that one of them enqueues meet closed_ and
    // aren't written to the failed socket.
    auto items = std::move(queue_);
    queue_.clear();
    Close();
    for (auto& item : items) {
      if (item.written) item.written();
    }
    return;
  }
  if (!Written()) WriteNext();
}

void Connection::ResponseComplete(bool close) {
  in_response_ = false;
  request_cancel_.Cancel();
  request_cancel_ = Canceller();
  if (closed_) return;
  if (close || !keep_alive_ || peer_gone_) return LingeringClose();
  // The watch read must end before the next request is read from the same socket; OnWatch sees
  // response_done_ and goes on from there.
  if (watching_) {
    response_done_ = true;
    error_code ignored;
    socket_.cancel(ignored);
    return;
  }
  ReadRequest();
}

void Connection::ReplyAndClose(int status, std::string_view message) {
  // The reply waits its turn in the queue; being marked last and close, it leads to LingeringClose
  // once written.
  keep_alive_ = false;
  Enqueue(Outgoing{PlainReply(status, message), nullptr, true, true});
}

void Connection::LingeringClose() {
  if (closed_) return;
  error_code ignored;
  // Ends only the sending side. Drain discards what still arrives until the client closes or the
  // timer fires.
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  timer_.expires_after(kLinger);
  timer_.async_wait([self = shared_from_this()](error_code ec) {
    if (!ec) self->Close();
  });
  Drain();
}

void Connection::Drain() {
  socket_.async_read_some(asio::buffer(drain_buffer_),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                            if (self->closed_) return;
                            if (ec) return self->Close();
                            self->Drain();
                          });
}

void Connection::Close() {
  if (closed_) return;
  // Set first, so that completions aborted by the lines below, and repeated calls, find the
  // connection closed.
  closed_ = true;
  timer_.cancel();
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  request_cancel_.Cancel();
  cancel_.Cancel();
}

void Connection::DoHandOff() {
  hand_off_pending_ = false;
  HandOff take = std::move(hand_off_);
  hand_off_ = nullptr;
  // From here the socket belongs to the new protocol, and so do the contexts of this connection.
  closed_ = true;
  in_response_ = false;
  timer_.cancel();
  // Moving the cancellers out and leaving new ones keeps the destructor from ending contexts that
  // the new protocol now uses.
  std::vector<Canceller> cancellers{std::move(request_cancel_), std::move(cancel_)};
  request_cancel_ = Canceller();
  cancel_ = Canceller();
  take(std::move(socket_), std::move(cancellers));
}

}  // namespace platform::http::detail
