/*
 * Listens on a loopback port and gives each accepted connection its own thread, which reads one
 * request, runs the handler and closes the socket. The handler answers through a response object
 * that writes straight to that socket, either whole or piece by piece. The list of open sockets
 * and the connection threads are shared under a mutex, so that the destructor can interrupt
 * blocked reads and join every thread. A pipe wakes the accept loop for shutdown.
 */
#include "kuv_agent/testing/stand_in_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/core/ascii.hpp"

namespace kuv_agent::testing {
namespace {

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop drops what was sent and goes on.
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Reads one request: headers up to the blank line, then a body of Content-Length bytes.
bool ReadRequest(int fd, StandInRequest& request) {
  std::string buffer;
  char chunk[4096];
  std::size_t header_end = std::string::npos;
  while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  std::string head = buffer.substr(0, header_end);
  // The last recv may have read past the blank line, so what follows it is kept as the start of
  // the body.
  std::string rest = buffer.substr(header_end + 4);
  std::size_t line_end = head.find("\r\n");
  std::string start = head.substr(0, line_end);
  std::size_t sp1 = start.find(' ');
  // For "GET /mcp?x=1 HTTP/1.1" the spaces are at 3 and 12, so the target is "/mcp?x=1", split
  // into path "/mcp" and query "x=1".
  std::size_t sp2 = start.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  request.method = start.substr(0, sp1);
  std::string target = start.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t q = target.find('?');
  request.path = target.substr(0, q);
  request.query = q == std::string::npos ? "" : target.substr(q + 1);
  // A head with only a request line has no line break; starting at its end then skips the header
  // loop.
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // A value of blanks only gives npos here, which erases all of it and leaves an empty string.
      value.erase(0, value.find_first_not_of(' '));
      // Lower-casing the name makes lookups independent of the client's spelling; a repeated
      // header keeps its last value.
      request.headers[platform::LowerAscii(line.substr(0, colon))] = value;
    }
    pos = end + 2;
  }
  // Without a Content-Length the body is taken as empty, and bytes beyond the stated length are
  // dropped.
  std::size_t length = 0;
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
    length = std::stoul(it->second);
  }
  while (rest.size() < length) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    rest.append(chunk, static_cast<std::size_t>(n));
  }
  request.body = rest.substr(0, length);
  return true;
}

}  // namespace

std::string StandInRequest::Header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? "" : it->second;
}

void StandInResponse::Send(int status, std::string_view content_type, std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  // An empty content type leaves the header out, as for a bare 202 acknowledgement.
  if (!content_type.empty()) head += "Content-Type: " + std::string(content_type) + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  (void)SendAll(fd_, head);
  (void)SendAll(fd_, body);
}

bool StandInResponse::StartStream(int status, std::string_view content_type) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  // With no Content-Length the client reads until the connection closes, which happens once the
  // handler returns.
  head += "Content-Type: " + std::string(content_type) +
          "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
  return SendAll(fd_, head);
}

bool StandInResponse::Write(std::string_view bytes) { return SendAll(fd_, bytes); }

bool StandInResponse::PeerClosed() const {
  pollfd p{fd_, POLLIN, 0};
  // A zero timeout only samples the socket: nothing pending means the peer has not closed.
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR)) return true;
  char byte;
  // A readable socket holds either data or the end of the stream. Peeking one byte tells them
  // apart, as recv gives 0 only at the end, and leaves any data in place.
  return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

StandInHttpServer::StandInHttpServer(StandInHandler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below, so several
  // servers can run at once.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe(wake_pipe_) != 0) throw std::runtime_error("pipe");
  // Started last, because the loop polls both the listening socket and the pipe.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

StandInHttpServer::~StandInHttpServer() {
  stopping_ = true;
  [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], "x", 1);
  // The acceptor is joined first, so no connection can be added while the lists below are taken.
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    // Shutting the sockets down ends a recv or send that a connection thread is blocked in; a
    // handler that loops must notice the failed write or watch stopping().
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    // The threads are moved out so that they can be joined without the lock, which Serve needs to
    // remove its socket; joining under it would deadlock.
    threads.swap(connections_);
  }
  for (std::thread& t : threads) t.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

void StandInHttpServer::AcceptLoop() {
  for (;;) {
    // The poll has no timeout, so the byte written to the pipe by the destructor is what ends an
    // idle wait.
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0 || stopping_) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    open_fds_.push_back(fd);
    // Finished threads stay in the list until the destructor joins them.
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void StandInHttpServer::Serve(int fd) {
  StandInRequest request;
  if (ReadRequest(fd, request)) {
    StandInResponse response(fd);
    handler_(request, response);
  }
  {
    // The descriptor leaves the list before it is closed. Otherwise the destructor could shut down
    // a number the system had already given to another socket.
    std::lock_guard lock(mu_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace kuv_agent::testing
