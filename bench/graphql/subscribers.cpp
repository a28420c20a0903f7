#include "bench/graphql/subscribers.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

// One connection: connect, handshake, init, then read until the connection goes.
class Subscriber : public std::enable_shared_from_this<Subscriber> {
 public:
  struct Sink {
    SubscriberSet::OnMessage on_message;
    std::atomic<int> acked{0};
    std::atomic<int> failed{0};
  };
  Subscriber(asio::io_context& io, int index, Sink& sink) : ws_(io), index_(index), sink_(sink) {}

  void Start(int port, const std::string& token) {
    init_ = R"({"type":"connection_init","payload":{"Authorization":)" + Quoted(token) + "}}";
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::sec_websocket_protocol, "graphql-transport-ws");
    }));
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
        [self, port](beast::error_code ec) {
          if (ec) return self->Fail();
          self->ws_.async_handshake("127.0.0.1:" + std::to_string(port), "/query",
                                    [self](beast::error_code ec) {
                                      if (ec) return self->Fail();
                                      self->ws_.text(true);
                                      self->Write(self->init_, [self] { self->Read(); });
                                    });
        });
  }

  void Subscribe(const std::string& query) {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self, query] {
      self->Write(R"({"id":"1","type":"subscribe","payload":{"query":)" + Quoted(query) + "}}", [] {});
    });
  }

 private:
  void Fail() { sink_.failed.fetch_add(1); }

  template <class Then>
  void Write(std::string text, Then then) {
    out_ = std::move(text);
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(out_), [self, then](beast::error_code ec, std::size_t) {
      if (ec) return self->Fail();
      then();
    });
  }

  void Read() {
    auto self = shared_from_this();
    ws_.async_read(in_, [self](beast::error_code ec, std::size_t) {
      if (ec) return;
      std::string message = beast::buffers_to_string(self->in_.data());
      self->in_.clear();
      if (message.find("connection_ack") != std::string::npos) {
        self->sink_.acked.fetch_add(1);
      } else {
        self->sink_.on_message(self->index_, message);
      }
      self->Read();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  int index_;
  Sink& sink_;
  std::string init_;
  std::string out_;
  beast::flat_buffer in_;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

struct SubscriberSet::Impl {
  int port;
  Subscriber::Sink sink;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::vector<std::shared_ptr<Subscriber>> subscribers;
  std::thread loop;
};

SubscriberSet::SubscriberSet(int port, OnMessage on_message) : impl_(std::make_unique<Impl>()) {
  impl_->port = port;
  impl_->sink.on_message = std::move(on_message);
  impl_->loop = std::thread([impl = impl_.get()] { impl->io.run(); });
}

SubscriberSet::~SubscriberSet() {
  impl_->work.reset();
  impl_->io.stop();
  impl_->loop.join();
}

void SubscriberSet::Add(const std::string& token) {
  auto s = std::make_shared<Subscriber>(impl_->io, static_cast<int>(impl_->subscribers.size()), impl_->sink);
  impl_->subscribers.push_back(s);
  asio::post(impl_->io, [s, port = impl_->port, token] { s->Start(port, token); });
}

void SubscriberSet::WaitConnected(std::chrono::milliseconds limit) {
  const int n = static_cast<int>(impl_->subscribers.size());
  auto& sink = impl_->sink;
  if (!WaitFor([&] { return sink.acked.load() + sink.failed.load() == n; }, limit) ||
      sink.failed.load() != 0) {
    throw std::runtime_error("subscribers could not connect: " + std::to_string(sink.failed.load()) +
                             " failed");
  }
}

void SubscriberSet::SubscribeAll(const std::string& query) {
  for (auto& s : impl_->subscribers) s->Subscribe(query);
}

int SubscriberSet::failed() const { return impl_->sink.failed.load(); }

FanOut RunFanOut(const Server& server, int n, int rounds) {
  FanOut result;
  result.subscribers = n;
  result.rounds = rounds;
  result.rss_before_kib = ResidentKiB(server.pid());

  // What the subscribers have seen: for the event being timed, when each one had it.
  struct Tally {
    std::mutex mu;
    std::string awaited;  // the title being timed
    std::vector<Clock::time_point> at;
    std::atomic<int> got{0};  // subscribers that had the awaited title
  } tally;
  tally.at.resize(static_cast<size_t>(n));
  SubscriberSet subscribers(server.port(), [&tally](int index, const std::string& message) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(tally.mu);
    if (!tally.awaited.empty() && message.find("\"title\":\"" + tally.awaited + "\"") != std::string::npos &&
        tally.at[static_cast<size_t>(index)] == Clock::time_point()) {
      tally.at[static_cast<size_t>(index)] = now;
      tally.got.fetch_add(1);
    }
  });
  for (int i = 0; i < n; ++i) subscribers.Add(server.token());
  subscribers.WaitConnected(std::chrono::seconds(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  result.rss_connected_kib = ResidentKiB(server.pid());
  subscribers.SubscribeAll("subscription { taskCreated { id title } }");

  auto publish = [&](const std::string& title) {
    {
      std::lock_guard lock(tally.mu);
      tally.awaited = title;
      std::fill(tally.at.begin(), tally.at.end(), Clock::time_point());
      tally.got.store(0);
    }
    const std::string body = server.Post(
        "mutation ($t: String!) { createTask(input: {title: $t, content: \"c\", "
        "createdById: 1, assigneeId: 1, priority: \"p\"}) { id } }",
        "{\"t\":" + Quoted(title) + "}");
    if (body.find("errors") != std::string::npos) throw std::runtime_error("createTask failed: " + body);
  };

  // Subscriptions start on the server's own time: warm up until every one has had an event.
  bool ready = false;
  for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
    publish("warm-up " + std::to_string(attempt));
    ready = WaitFor([&] { return tally.got.load() == n; }, std::chrono::milliseconds(500));
  }
  if (!ready) {
    throw std::runtime_error("not every subscription started");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  result.rss_subscribed_kib = ResidentKiB(server.pid());

  std::vector<double> lasts, medians, mutations, after_answer;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point sent = Clock::now();
    publish("timed " + std::to_string(round));
    mutations.push_back(Ms(Clock::now() - sent));
    if (!WaitFor([&] { return tally.got.load() == n; }, std::chrono::seconds(10))) {
      throw std::runtime_error("an event did not reach every subscriber");
    }
    std::vector<double> times;
    {
      std::lock_guard lock(tally.mu);
      for (const auto& at : tally.at) times.push_back(Ms(at - sent));
    }
    std::sort(times.begin(), times.end());
    lasts.push_back(times.back());
    after_answer.push_back(times.back() - mutations.back());
    medians.push_back(times[times.size() / 2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  result.last_ms_median = median(lasts);
  result.last_ms_worst = *std::max_element(lasts.begin(), lasts.end());
  result.median_ms = median(medians);
  result.mutation_ms = median(mutations);
  result.last_after_answer_ms_median = median(after_answer);
  result.last_after_answer_ms_worst = *std::max_element(after_answer.begin(), after_answer.end());
  return result;
}

}  // namespace bench
