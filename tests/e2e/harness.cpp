#include "tests/e2e/harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/core/ascii.hpp"

namespace e2e {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

int FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(), 0));
  return acceptor.local_endpoint().port();
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kuv-e2e-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ChildProcess::ChildProcess(const std::string& dir, std::vector<std::pair<std::string, std::string>> env,
                           DescriptorLimits limits)
    : ChildProcess(KUV_SERVER_BINARY, dir, std::move(env), ".", limits) {}

ChildProcess::ChildProcess(const char* binary, const std::string& dir,
                           std::vector<std::pair<std::string, std::string>> env, const std::string& prefix,
                           DescriptorLimits limits)
    : out_path_(dir + "/" + prefix + "stdout"), err_path_(dir + "/" + prefix + "stderr") {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (limits.soft != 0 || limits.hard != 0) {
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      if (limits.hard != 0) limit.rlim_max = limits.hard;
      if (limits.soft != 0) limit.rlim_cur = limits.soft;
      if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;  // refused otherwise
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Kill() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    exited_ = true;
  }
}

void ChildProcess::Signal(int sig) const {
  if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

bool ChildProcess::Reap() {
  if (exited_) return true;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
  exited_ = true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

bool ChildProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Stderr().find(text) != std::string::npos) return true;
    if (Reap()) return Stderr().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Reap() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exited_ ? status_ : -1;
}

std::string ChildProcess::Stdout() const { return ReadFile(out_path_); }
std::string ChildProcess::Stderr() const { return ReadFile(err_path_); }

HttpResponse SendHttp(int port, const HttpRequest& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  http::request<http::string_body> req;
  req.method_string(request.method);
  req.target(request.target);
  req.version(11);
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [k, v] : request.headers) req.set(k, v);
  req.body() = request.body;
  if (!request.body.empty() || request.method == "POST") req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (request.method == "HEAD") parser.skip(true);
  http::read(socket, buffer, parser);
  const auto& res = parser.get();
  HttpResponse out;
  out.status = static_cast<int>(res.result_int());
  for (const auto& field : res) {
    out.headers.emplace(platform::LowerAscii(field.name_string()), std::string(field.value()));
  }
  out.body = res.body();
  beast::error_code ec;
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  return out;
}

Server::Server(std::vector<std::pair<std::string, std::string>> env, DescriptorLimits limits)
    : port_(FreePort()) {
  env.emplace_back("PORT", std::to_string(port_));
  process_ = std::make_unique<ChildProcess>(dir_.path(), std::move(env), limits);
  if (!process_->WaitForStderr("MCP server available at")) {
    throw std::runtime_error("server did not start: " + process_->Stderr());
  }
  // The lines come before the listener opens: wait until it accepts.
  for (int i = 0; i < 500; ++i) {
    try {
      asio::io_context io;
      asio::ip::tcp::socket s(io);
      s.connect(
          asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)));
      return;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  throw std::runtime_error("server never accepted: " + process_->Stderr());
}

HttpResponse Server::Send(const HttpRequest& request) const { return SendHttp(port_, request); }

HttpResponse Server::Get(const std::string& target) const { return Send({"GET", target, {}, ""}); }

HttpResponse Server::PostJson(const std::string& target, const std::string& body,
                              const std::string& bearer) const {
  HttpRequest r{"POST", target, {{"Content-Type", "application/json"}}, body};
  if (!bearer.empty()) r.headers.emplace_back("Authorization", "Bearer " + bearer);
  return Send(r);
}

}  // namespace e2e
