#include "platform/http/server.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "platform/core/ascii.hpp"
#include "platform/core/cpus.hpp"
#include "platform/core/line_log.hpp"
#include "platform/http/connection.hpp"

namespace platform::http {
namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// System messages read "Address already in use"; errors here read in lower case, as the rest do.
std::string ErrorText(const error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = ToLowerAscii(text[0]);
  return text;
}

std::optional<std::uint16_t> ParsePort(std::string_view text, std::string& problem) {
  if (text.empty()) return 0;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) {
    if (value <= 65535) return static_cast<std::uint16_t>(value);
    problem = "invalid port";
    return std::nullopt;
  }
  bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  problem = digits ? "invalid port" : "unknown port";
  return std::nullopt;
}

bool OutOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == error_code(ENFILE, boost::system::system_category());
}

// Accept failures that pass: the process is short of descriptors or memory, or a client gave up early.
bool Transient(const error_code& ec) {
  return OutOfDescriptors(ec) || ec == asio::error::connection_aborted ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::interrupted || ec == asio::error::try_again;
}

std::uint64_t SoftDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return limit.rlim_cur;
}

}  // namespace

struct Server::Impl {
  explicit Impl(Settings s) : settings(std::move(s)), acceptor(*io), retry_timer(*io) {
    std::tie(root, root_cancel) = Context().WithCancel();
  }

  void Accept() {
    acceptor.async_accept(asio::make_strand(*io), [this](error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        if (OutOfDescriptors(ec)) ReportShortage(ec);
        if (Transient(ec)) return RetryLater();
        std::lock_guard lock(mu);
        failure = Error("accept tcp " + address + ": " + ErrorText(ec));
        io->stop();
        return;
      }
      retry_delay = std::chrono::milliseconds(0);
      error_code ignored;
      // Flushed stream events must leave at once, not wait for the previous segment's acknowledgement.
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<detail::Connection>(std::move(socket), shared)->Start();
      Accept();
    });
  }

  // Connections wait in the listen queue meanwhile, and the open ones are served as before; said once, since
  // a server at its limit meets this again with every connection that closes.
  void ReportShortage(const error_code& ec) {
    if (shortage_reported.exchange(true)) return;
    LogLine("http: accept tcp " + address + ": " + ErrorText(ec) + " (limit " +
            std::to_string(SoftDescriptorLimit()) + "); new connections wait until descriptors are free");
  }

  // Short enough that a waiting client is taken soon after a descriptor frees up.
  void RetryLater() {
    retry_delay = std::clamp(retry_delay * 2, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
    retry_timer.expires_after(retry_delay);
    retry_timer.async_wait([this](error_code ec) {
      if (!ec) Accept();
    });
  }

  Settings settings;
  Router router;
  const std::shared_ptr<detail::IoContext> io = std::make_shared<detail::IoContext>();
  tcp::acceptor acceptor;
  asio::steady_timer retry_timer;
  std::chrono::milliseconds retry_delay{0};
  std::atomic<bool> shortage_reported{false};
  std::string address;
  std::shared_ptr<const detail::ServerShared> shared;
  Context root;
  Canceller root_cancel;
  std::mutex mu;
  std::optional<Error> failure;
};

Server::Server(Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Server::~Server() {
  impl_->root_cancel.Cancel();
  impl_->io->stop();
  // Pending handlers go now, and with them every connection that only they hold. A writer the work pool still
  // holds keeps its connection, and the io_context, until it lets go; bytes it sends then are dropped.
  impl_->io->shutdown();
}

void Server::Handle(std::string path, Handler handler) {
  impl_->router.Handle(std::move(path), std::move(handler));
}

Result<void> Server::Listen(std::string_view port_text) {
  std::string where = "listen tcp :" + std::string(port_text);
  std::string problem;
  auto port = ParsePort(port_text, problem);
  if (!port) return Error(where + ": " + problem);

  auto& acceptor = impl_->acceptor;
  error_code ec;
  bool v6 = !acceptor.open(tcp::v6(), ec);
  if (v6) {
    acceptor.set_option(asio::ip::v6_only(false), ec);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(tcp::endpoint(asio::ip::address_v6::any(), *port), ec);
    if (ec == boost::system::errc::address_not_available || ec == asio::error::address_family_not_supported) {
      error_code ignored;
      acceptor.close(ignored);
      v6 = false;
    } else if (ec) {
      error_code ignored;
      acceptor.close(ignored);
      return Error(where + ": bind: " + ErrorText(ec));
    }
  }
  if (!v6) {
    if (acceptor.open(tcp::v4(), ec)) return Error(where + ": socket: " + ErrorText(ec));
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (acceptor.bind(tcp::endpoint(asio::ip::address_v4::any(), *port), ec)) {
      error_code ignored;
      acceptor.close(ignored);
      return Error(where + ": bind: " + ErrorText(ec));
    }
  }
  if (acceptor.listen(tcp::acceptor::max_listen_connections, ec)) {
    error_code ignored;
    acceptor.close(ignored);
    return Error(where + ": listen: " + ErrorText(ec));
  }
  impl_->address = (v6 ? "[::]:" : "0.0.0.0:") + std::to_string(this->port());
  return Ok();
}

std::uint16_t Server::port() const {
  error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

Result<void> Server::Run() {
  if (!impl_->acceptor.is_open()) return Error("http: server is not listening");
  unsigned threads = impl_->settings.threads;
  if (threads == 0) threads = static_cast<unsigned>(platform::UsableCpus());
  impl_->shared = std::make_shared<const detail::ServerShared>(impl_->io, impl_->settings.limits,
                                                               impl_->router, impl_->root, threads);
  impl_->Accept();
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back([this] { impl_->io->run(); });
  impl_->io->run();
  for (auto& thread : pool) thread.join();
  error_code ignored;
  impl_->acceptor.close(ignored);
  std::lock_guard lock(impl_->mu);
  if (impl_->failure) return *impl_->failure;
  return Ok();
}

void Server::Stop() {
  impl_->root_cancel.Cancel();
  impl_->io->stop();
}

std::uint64_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // The kernel refuses more than its own ceiling, whatever the hard limit says; the old limit then stays.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

}  // namespace platform::http
