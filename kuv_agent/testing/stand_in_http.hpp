#pragma once
// A small HTTP/1.1 server on loopback for tests: one thread per connection, one request per
// connection, answers either whole or as a stream written while the handler runs.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kuv_agent::testing {

struct StandInRequest {
  std::string method;
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  [[nodiscard]] std::string Header(const std::string& lower_name) const;
};

class StandInResponse {
 public:
  explicit StandInResponse(int fd) : fd_(fd) {}
  // A complete answer; the connection closes after it.
  void Send(int status, std::string_view content_type, std::string_view body);
  // Headers of an answer whose body ends when the connection closes.
  bool StartStream(int status, std::string_view content_type);
  // False once the peer is gone.
  bool Write(std::string_view bytes);
  // The peer closed its side (checked without waiting).
  [[nodiscard]] bool PeerClosed() const;

 private:
  int fd_;
};

using StandInHandler = std::function<void(const StandInRequest&, StandInResponse&)>;

class StandInHttpServer {
 public:
  explicit StandInHttpServer(StandInHandler handler);
  ~StandInHttpServer();
  StandInHttpServer(const StandInHttpServer&) = delete;
  StandInHttpServer& operator=(const StandInHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Set when the server shuts down; long-running handlers watch it.
  [[nodiscard]] bool stopping() const { return stopping_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd);

  StandInHandler handler_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> connections_;
  std::vector<int> open_fds_;
};

}  // namespace kuv_agent::testing
