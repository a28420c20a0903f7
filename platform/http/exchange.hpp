#pragma once
// Internal to platform/http: the state behind ResponseWriter. It frames the response on the caller's
// thread and posts finished bytes to the connection's strand.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/headers.hpp"

namespace platform::http::detail {

class Connection;
class InlineTurns;
struct Outgoing;

class Exchange {
 public:
  struct Options {
    bool head = false;
    bool http10 = false;
    bool keep_alive = true;
  };

  Exchange(std::shared_ptr<Connection> connection, Options options);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  void SetHeader(std::string_view name, std::string_view value);
  void AddHeader(std::string_view name, std::string_view value);
  void DeleteHeader(std::string_view name);
  std::optional<std::string> GetHeader(std::string_view name) const;
  void WriteHeader(int status);
  void Write(std::string_view bytes);
  void Flush(std::function<void()> written);
  void End();
  bool Ended() const;

  // Takes the connection over for another protocol; null when a response has already begun.
  std::shared_ptr<Connection> Hijack();
  // The server's turns, on the thread running the handler; null on any other.
  [[nodiscard]] InlineTurns* InlineTurnsHere() const;

 private:
  std::string HeadLocked(bool streaming);
  void AppendBodyLocked(std::string& out);
  void EndLocked();
  void SendLocked(Outgoing out);

  const std::shared_ptr<Connection> connection_;
  const Options options_;
  mutable std::mutex mu_;
  Headers headers_;
  std::string body_;
  int status_ = 0;
  bool started_ = false;
  bool chunked_ = false;
  bool bodyless_ = false;
  bool close_ = false;
  bool ended_ = false;
  bool hijacked_ = false;
  bool posted_ = false;  // from then on everything is posted, so nothing overtakes it
};

}  // namespace platform::http::detail
