/*
 * Turns a handler's calls into response bytes. ResponseWriter forwards to a shared Exchange, which
 * gathers status, headers and body under one mutex until Flush or End. HeadLocked then settles the
 * framing once, AppendBodyLocked encodes the pending bytes and SendLocked passes them to the
 * connection. The methods ending in Locked rely on their caller holding mu_.
 */
#include "platform/http/response.hpp"

#include <ctime>
#include <string>

#include <boost/beast/http/status.hpp>

#include "platform/http/connection.hpp"
#include "platform/http/exchange.hpp"

namespace platform::http {

void ResponseWriter::SetHeader(std::string_view name, std::string_view value) {
  exchange_->SetHeader(name, value);
}
void ResponseWriter::AddHeader(std::string_view name, std::string_view value) {
  exchange_->AddHeader(name, value);
}
void ResponseWriter::DeleteHeader(std::string_view name) { exchange_->DeleteHeader(name); }
std::optional<std::string> ResponseWriter::GetHeader(std::string_view name) const {
  return exchange_->GetHeader(name);
}
void ResponseWriter::WriteHeader(int status) { exchange_->WriteHeader(status); }
void ResponseWriter::Write(std::string_view bytes) { exchange_->Write(bytes); }
void ResponseWriter::Flush(std::function<void()> written) { exchange_->Flush(std::move(written)); }
void ResponseWriter::End() { exchange_->End(); }
bool ResponseWriter::Ended() const { return exchange_->Ended(); }

// A status set earlier stays, since WriteHeader keeps the first one. The line feed counts in the
// length: "404 page not found" has 18 characters and goes out as 19 bytes.
void WriteError(ResponseWriter& w, int status, std::string_view message) {
  w.SetHeader("Content-Type", "text/plain; charset=utf-8");
  w.SetHeader("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  std::string body(message);
  body.push_back('\n');
  w.Write(body);
  w.End();
}

InlineTurn::~InlineTurn() {
  // A moved-from turn holds null, so each turn taken is given back once.
  if (turns_ != nullptr) turns_->GiveBack();
}

std::optional<InlineTurn> TakeInlineTurn(const ResponseWriter& w) {
  detail::InlineTurns* turns = w.exchange().InlineTurnsHere();
  if (turns == nullptr || !turns->TryTake()) return std::nullopt;
  return InlineTurn(turns);
}

namespace detail {
namespace {

// A code Beast has no name for still gets a reason text: 299 gives "HTTP/1.1 299 status code 299".
std::string StatusLine(int status) {
  std::string line = "HTTP/1.1 " + std::to_string(status) + ' ';
  auto known = boost::beast::http::int_to_status(static_cast<unsigned>(status));
  if (known == boost::beast::http::status::unknown) {
    line += "status code " + std::to_string(status);
  } else {
    auto reason = boost::beast::http::obsolete_reason(known);
    line.append(reason.data(), reason.size());
  }
  line += "\r\n";
  return line;
}

// The IMF-fixdate of the current second; formatted once a second per thread.
const std::string& DateText() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Being per thread, the cache needs no lock; -1 makes the first call on a thread format the
  // text.
  thread_local std::time_t cached_at = -1;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != cached_at) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    text = buffer;
    cached_at = now;
  }
  return text;
}

// Compares whole list elements: "keep-alive, Close" contains "close", while "closed" does not.
bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    if (EqualsIgnoreCase(TrimSpace(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

Exchange::Exchange(std::shared_ptr<Connection> connection, Options options)
    : connection_(std::move(connection)), options_(options) {}

// A status or body already given is sent as it stands, and a stream already started gets its
// proper ending.
Exchange::~Exchange() {
  std::lock_guard lock(mu_);
  if (ended_ || hijacked_) return;
  // Losing the writer without an answer is a fault of the handler.
  if (status_ == 0 && body_.empty() && !started_) status_ = 500;
  EndLocked();
}

void Exchange::SetHeader(std::string_view name, std::string_view value) {
  std::lock_guard lock(mu_);
  headers_.Set(name, value);
}

void Exchange::AddHeader(std::string_view name, std::string_view value) {
  std::lock_guard lock(mu_);
  headers_.Add(name, value);
}

void Exchange::DeleteHeader(std::string_view name) {
  std::lock_guard lock(mu_);
  headers_.Delete(name);
}

std::optional<std::string> Exchange::GetHeader(std::string_view name) const {
  std::lock_guard lock(mu_);
  auto value = headers_.Get(name);
  if (!value) return std::nullopt;
  // Copied while the lock is held, because a view into headers_ could dangle after the next header
  // change.
  return std::string(*value);
}

void Exchange::WriteHeader(int status) {
  std::lock_guard lock(mu_);
  if (status_ != 0 || started_ || ended_ || hijacked_) return;
  // A value outside three digits, such as 1000, becomes 500.
  status_ = (status >= 100 && status <= 999) ? status : 500;
}

void Exchange::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (ended_ || hijacked_) return;
  // Even an empty write settles the status, so a later WriteHeader is ignored.
  if (status_ == 0) status_ = 200;
  body_.append(bytes);
}

void Exchange::Flush(std::function<void()> written) {
  std::unique_lock lock(mu_);
  if (ended_ || hijacked_) {
    // The callback runs without the lock, so it may use the writer itself.
    lock.unlock();
    if (written) written();
    return;
  }
  Outgoing out;
  out.written = std::move(written);
  // With no body pending, the first flush still sends the head, which opens the stream for the
  // client.
  if (!started_) out.bytes = HeadLocked(true);
  AppendBodyLocked(out.bytes);
  SendLocked(std::move(out));
}

void Exchange::End() {
  std::lock_guard lock(mu_);
  if (ended_ || hijacked_) return;
  EndLocked();
}

void Exchange::EndLocked() {
  ended_ = true;
  Outgoing out;
  out.last = true;
  if (!started_) {
    // The head comes first because it reads the body's size, which AppendBodyLocked then clears;
    // it also sets close_, read below.
    out.bytes = HeadLocked(false);
    AppendBodyLocked(out.bytes);
  } else {
    AppendBodyLocked(out.bytes);
    // The zero-size chunk marks the end of a chunked body; a HEAD response has no body to end.
    if (chunked_ && !options_.head) out.bytes += "0\r\n\r\n";
  }
  out.close = close_;
  SendLocked(std::move(out));
}

void Exchange::SendLocked(Outgoing out) {
  // After the first Post, posted_ stays true, so later pieces all take that path, even from inside
  // the handler.
  if (!posted_ && connection_->InHandler()) return connection_->Defer(std::move(out));
  posted_ = true;
  // Posting under the lock keeps flushes from different threads in the order they were made.
  connection_->Post(std::move(out));
}

bool Exchange::Ended() const {
  std::lock_guard lock(mu_);
  return ended_ || hijacked_;
}

InlineTurns* Exchange::InlineTurnsHere() const { return connection_->InlineTurnsHere(); }

// Succeeds only before the head is built and only once. Afterwards the writer and the destructor
// send nothing on the connection.
std::shared_ptr<Connection> Exchange::Hijack() {
  std::lock_guard lock(mu_);
  if (started_ || ended_ || hijacked_) return nullptr;
  hijacked_ = true;
  return connection_;
}

std::string Exchange::HeadLocked(bool streaming) {
  started_ = true;
  if (status_ == 0) status_ = 200;
  // Responses with these statuses carry no body, so they get neither a computed length nor chunks.
  bodyless_ = status_ / 100 == 1 || status_ == 204 || status_ == 304;
  close_ = !options_.keep_alive;
  if (auto connection = headers_.Get("Connection"); connection && HasToken(*connection, "close"))
    close_ = true;
  // HTTP/1.0 has no chunked coding: a streamed body ends where the connection does.
  if (streaming && options_.http10 && !bodyless_) close_ = true;
  chunked_ = streaming && !options_.http10 && !bodyless_;
  // HEAD: a length the handler gave stands for the body it did not write.
  bool keep_length = options_.head && !streaming && body_.empty() && headers_.Has("Content-Length");

  std::string out = StatusLine(status_);
  // Framing fields set by the handler are dropped, as they could contradict the bytes actually
  // sent.
  for (const auto& [name, value] : headers_.fields()) {
    if (EqualsIgnoreCase(name, "Transfer-Encoding")) continue;
    if (EqualsIgnoreCase(name, "Content-Length") && !keep_length) continue;
    if (EqualsIgnoreCase(name, "Connection") && (close_ || options_.http10)) continue;
    AppendField(out, name, value);
  }
  if (!headers_.Has("Date")) AppendField(out, "Date", DateText());
  // For a five-byte body, End alone gives "Content-Length: 5", while a first Flush on HTTP/1.1
  // gives chunked coding. On HTTP/1.0 that flush gives neither, and closing marks the end.
  if (!bodyless_) {
    if (chunked_) {
      AppendField(out, "Transfer-Encoding", "chunked");
    } else if (!streaming && !keep_length) {
      AppendField(out, "Content-Length", std::to_string(body_.size()));
    }
  }
  if (close_) {
    AppendField(out, "Connection", "close");
  } else if (options_.http10) {
    AppendField(out, "Connection", "keep-alive");
  }
  out += "\r\n";
  return out;
}

void Exchange::AppendBodyLocked(std::string& out) {
  // An empty chunk would read as the end of the stream, so nothing is written for it.
  if (body_.empty()) return;
  if (!options_.head && !bodyless_) {
    if (chunked_) {
      char size[20];
      // The size is hexadecimal: 11 bytes are announced as "b".
      std::snprintf(size, sizeof size, "%zx\r\n", body_.size());
      out += size;
      out += body_;
      out += "\r\n";
    } else {
      out += body_;
    }
  }
  // Cleared even when the bytes were withheld, as for HEAD.
  body_.clear();
}

}  // namespace detail
}  // namespace platform::http
