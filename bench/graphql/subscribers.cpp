/*
 * Opens many WebSocket subscriptions to a server on this machine and times how fast one created
 * task's event reaches them. A connection runs as a chain of callbacks (connect, handshake, init
 * message, read loop) on the one I/O thread it was dealt to. The connections of a set report to a
 * shared sink, whose atomic counters the calling thread polls. The calls have to come in the order
 * Add, WaitConnected, SubscribeAll; RunFanOut keeps it, warms the subscriptions up, then times one
 * mutation per round.
 */
#include "bench/graphql/subscribers.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>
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
  // Shared by the connections of a set and held by reference, so it must outlive them. The
  // counters are atomic because the I/O threads add to them while the caller's thread reads.
  struct Sink {
    SubscriberSet::OnMessage on_message;
    std::atomic<int> acked{0};
    std::atomic<int> failed{0};
  };
  Subscriber(asio::io_context& io, int index, Sink& sink) : ws_(io), index_(index), sink_(sink) {}

  // The handlers capture self, which keeps the object and its buffers alive while an operation is
  // pending.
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
                                      // Reading starts when the init write has completed, so an
                                      // acknowledgement is seen only once out_ is free again;
                                      // Subscribe relies on this.
                                      self->Write(self->init_, [self] { self->Read(); });
                                    });
        });
  }

  void Subscribe(const std::string& query) {
    auto self = shared_from_this();
    // Posted because the caller is on another thread, while the stream and out_ belong to the I/O
    // thread. The fixed id is enough for one operation per connection.
    asio::post(ws_.get_executor(), [self, query] {
      self->Write(R"({"id":"1","type":"subscribe","payload":{"query":)" + Quoted(query) + "}}", [] {});
    });
  }

 private:
  void Fail() { sink_.failed.fetch_add(1); }

  // One write at a time: out_ holds the text until the asynchronous write completes, and a second
  // call before then would replace the bytes being sent. On an error, then does not run and the
  // connection counts as failed.
  template <class Then>
  void Write(std::string text, Then then) {
    out_ = std::move(text);
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(out_), [self, then](beast::error_code ec, std::size_t) {
      if (ec) return self->Fail();
      then();
    });
  }

  // Handles one message, then starts the next read, so a connection's messages reach on_message in
  // order. A read error ends the loop without touching failed: a connection lost before its
  // acknowledgement shows up as WaitConnected running out of time.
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

constexpr int kClientThreads = 4;

}  // namespace

// Members are destroyed from the last to the first. Handlers still pending in an io_context can
// hold the last reference to a Subscriber, which refers to sink, so sink has to stay declared
// before ios.
struct SubscriberSet::Impl {
  int port;
  Subscriber::Sink sink;
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::shared_ptr<Subscriber>> subscribers;
  std::vector<std::thread> loops;
};

SubscriberSet::SubscriberSet(int port, OnMessage on_message, int threads, const std::vector<int>& cores)
    : impl_(std::make_unique<Impl>()) {
  impl_->port = port;
  impl_->sink.on_message = std::move(on_message);
  for (int t = 0; t < std::max(threads, 1); ++t) {
    // One thread runs each context, so a connection's handlers never overlap and need no strand.
    // The unique_ptr keeps the context's address fixed while ios grows, as the thread refers to
    // it.
    impl_->ios.push_back(std::make_unique<asio::io_context>(1));
    // Without the guard, run() could return before the first connection is added.
    impl_->work.push_back(asio::make_work_guard(*impl_->ios.back()));
    impl_->loops.emplace_back([&io = *impl_->ios.back(), cores] {
      PinTo(cores);
      io.run();
    });
  }
}

SubscriberSet::~SubscriberSet() {
  impl_->work.clear();
  // Pending reads would keep run() going even without the guards, so the contexts are stopped
  // before the join.
  for (auto& io : impl_->ios) io->stop();
  for (auto& loop : impl_->loops) loop.join();
}

void SubscriberSet::Add(const std::string& token) {
  const std::size_t index = impl_->subscribers.size();
  asio::io_context& io = *impl_->ios[index % impl_->ios.size()];
  auto s = std::make_shared<Subscriber>(io, static_cast<int>(index), impl_->sink);
  impl_->subscribers.push_back(s);
  asio::post(io, [s, port = impl_->port, token] { s->Start(port, token); });
}

void SubscriberSet::WaitConnected(std::chrono::milliseconds limit) {
  const int n = static_cast<int>(impl_->subscribers.size());
  auto& sink = impl_->sink;
  // Failures count towards n too, so the wait ends once every connection has an outcome instead of
  // sitting out the limit.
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

FanOut RunFanOut(const Server& server, int n, int rounds, const std::vector<int>& cores) {
  FanOut result;
  result.subscribers = n;
  result.rounds = rounds;
  result.rss_before_kib = ResidentKiB(server.pid());

  // What the subscribers have seen: for the event being timed, when each one had it. Written by the set's
  // I/O threads without a lock: each subscriber owns its slot.
  struct Tally {
    explicit Tally(int n) : at(static_cast<size_t>(n)) {}
    std::atomic<std::shared_ptr<const std::string>> awaited;  // the title being timed
    std::vector<std::atomic<Clock::rep>> at;                  // since the clock's epoch; zero: not yet
    std::atomic<int> got{0};                                  // subscribers that had the awaited title
  } tally(n);
  // One client thread would read ten thousand messages one after another and time itself, not the server.
  SubscriberSet subscribers(
      server.port(),
      [&tally](int index, const std::string& message) {
        // Taken before the search through the text, so the search does not count as delivery time.
        const Clock::time_point now = Clock::now();
        const std::shared_ptr<const std::string> awaited = tally.awaited.load();
        if (awaited == nullptr || message.find(*awaited) == std::string::npos) return;
        // Only the first matching message swaps the zero for a time, so a duplicate neither moves
        // the time nor counts twice. The slot is filled before got grows: once got equals n, every
        // slot can be read.
        Clock::rep unset = 0;
        std::atomic<Clock::rep>& at = tally.at[static_cast<size_t>(index)];
        if (at.compare_exchange_strong(unset, now.time_since_epoch().count())) tally.got.fetch_add(1);
      },
      kClientThreads, cores);
  for (int i = 0; i < n; ++i) subscribers.Add(server.token());
  subscribers.WaitConnected(std::chrono::seconds(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  result.rss_connected_kib = ResidentKiB(server.pid());
  subscribers.SubscribeAll("subscription { taskCreated { id title } }");

  // The event can arrive before the mutation's answer, so the slots and the count are reset before
  // the Post. The closing quote in the pattern keeps "timed 1" from matching "timed 10".
  auto publish = [&](const std::string& title) {
    // A late event of an earlier title no longer matches once the new one is set.
    tally.awaited.store(std::make_shared<const std::string>("\"title\":\"" + title + "\""));
    for (auto& at : tally.at) at.store(0);
    tally.got.store(0);
    const std::string body = server.Post(
        "mutation ($t: String!) { createTask(input: {title: $t, content: \"c\", "
        "createdById: 1, assigneeId: 1, priority: \"p\"}) { id } }",
        "{\"t\":" + Quoted(title) + "}");
    if (body.find("errors") != std::string::npos) throw std::runtime_error("createTask failed: " + body);
  };

  // Subscriptions start on the server's own time: warm up until every one has had an event.
  bool ready = false;
  // A single event has to reach all n; arrivals from different attempts do not add up, as publish
  // resets the count.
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
  const double cpu_before = CpuSeconds(server.pid());
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point sent = Clock::now();
    publish("timed " + std::to_string(round));
    mutations.push_back(Ms(Clock::now() - sent));
    if (!WaitFor([&] { return tally.got.load() == n; }, std::chrono::seconds(10))) {
      throw std::runtime_error("an event did not reach every subscriber");
    }
    std::vector<double> times;
    for (const auto& at : tally.at) times.push_back(Ms(Clock::time_point(Clock::duration(at.load())) - sent));
    std::sort(times.begin(), times.end());
    lasts.push_back(times.back());
    // Negative when the last subscriber had the event before the answer came back: a delivery at 8
    // ms with a mutation of 10 ms gives -2.
    after_answer.push_back(times.back() - mutations.back());
    medians.push_back(times[times.size() / 2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // For example, 2 s of CPU time over 1,000 subscribers and 100 rounds is 2,000,000 / 100,000 = 20
  // µs.
  result.cpu_us_per_delivery =
      (CpuSeconds(server.pid()) - cpu_before) * 1e6 / (static_cast<double>(n) * rounds);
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
