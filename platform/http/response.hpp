#pragma once
// The response side of one exchange. Copies share one response; every method may be called from any
// thread, though not from two at once. Nothing is sent before Flush or End: a response ended without a
// flush goes out whole with Content-Length, a flushed one goes out chunked, each flush at once. When the
// last copy is dropped without End the response is ended (status 500 when nothing was written).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::http {

namespace detail {
class Exchange;
class InlineTurns;
}  // namespace detail

class ResponseWriter {
 public:
  explicit ResponseWriter(std::shared_ptr<detail::Exchange> exchange) : exchange_(std::move(exchange)) {}

  // Header changes take effect until the first Flush or End.
  void SetHeader(std::string_view name, std::string_view value);
  void AddHeader(std::string_view name, std::string_view value);
  void DeleteHeader(std::string_view name);
  [[nodiscard]] std::optional<std::string> GetHeader(std::string_view name) const;

  // The first status wins; 200 when a body is written without one.
  void WriteHeader(int status);
  void Write(std::string_view bytes);
  // Sends what was written so far. `written` runs on an I/O thread once those bytes have reached the
  // socket, or the connection failed; it must not block.
  void Flush(std::function<void()> written = nullptr);
  void End();
  // Ended, or the connection was taken over by another protocol.
  [[nodiscard]] bool Ended() const;

  [[nodiscard]] detail::Exchange& exchange() const { return *exchange_; }

 private:
  std::shared_ptr<detail::Exchange> exchange_;
};

// A plain-text reply: the message and a line feed, with the given status; ends the response.
void WriteError(ResponseWriter& w, int status, std::string_view message);

// A handler's permission to go on with a request's work on the I/O thread that read it rather than hand it
// to another thread and back. The server grants turns to all of its I/O threads but one, which so stays free
// for every other connection; work done under a turn must still not wait for long. Held only inside the
// handler's call.
class [[nodiscard]] InlineTurn {
 public:
  InlineTurn(InlineTurn&& other) noexcept : turns_(std::exchange(other.turns_, nullptr)) {}
  InlineTurn& operator=(InlineTurn&&) = delete;
  ~InlineTurn();

 private:
  friend std::optional<InlineTurn> TakeInlineTurn(const ResponseWriter& w);
  explicit InlineTurn(detail::InlineTurns* turns) : turns_(turns) {}
  detail::InlineTurns* turns_;
};

// A turn, when called on the thread running w's handler and one is free; none otherwise.
[[nodiscard]] std::optional<InlineTurn> TakeInlineTurn(const ResponseWriter& w);

}  // namespace platform::http
