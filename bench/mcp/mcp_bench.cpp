// Figures of the agent endpoint: a tool call's round trip (post to answer on the stream), one task event
// fanned out to many open sessions (until the last stream has it), and the resident memory of an open
// idle session. The clients of the fan-out live in a child process, so the memory figures are the
// server's alone. Usage: mcp_bench [sessions=1000] [calls=2000]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "mcp/testing/endpoint.hpp"
#include "platform/testing/child_process.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Both processes rely on this number: the parent creates this many fan-out tasks and waits for one
// line after each, and the child sends one line per round. It also sizes arrivals_.
constexpr int kRounds = 5;
constexpr std::string_view kNotification = "notifications/resources/updated";

// The steady clock is one clock for the whole Linux machine, so a time taken in the child can be
// subtracted from one taken in the parent. The fan-out figures depend on that.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The second number in statm is the count of resident pages, so 2,500 pages of 4,096 bytes give
// 10,240,000. If the file can't be read, both numbers stay 0 and so does the result.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Line-wise messages between the two processes.
class Pipe {
 public:
  // Holds the descriptors without owning them: copies share the same two ends, and nothing here
  // closes them.
  Pipe(int in, int out) : in_(in), out_(out) {}
  // The line must not hold a newline, since Receive would take it for two messages. A short write
  // counts as a failure.
  void Send(const std::string& line) {
    std::string text = line + "\n";
    if (write(out_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("pipe");
  }
  // Reads byte by byte, so nothing behind the newline is taken from the pipe and no rest has to be
  // kept for the next call. End of file or an error throws, and a half-read line is dropped.
  std::string Receive() {
    std::string line;
    char c;
    while (read(in_, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    throw std::runtime_error("pipe closed");
  }

 private:
  int in_, out_;
};

constexpr std::string_view kSubscribe =
    R"({"jsonrpc":"2.0","id":1,"method":"resources/subscribe","params":{"uri":"graphql://subscription/taskCreated"}})";

// ---- The client side, in the child process ---------------------------------------------------------------

struct Stream {
  explicit Stream(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  // Serves the blocking reads of the setup; once the timed rounds begin, data arrives in chunk
  // instead.
  asio::streambuf buffer;
  std::string endpoint;
  std::string carry;  // the tail of the last read, for a marker cut in two
  // Markers found so far, which is also the round that the next marker belongs to.
  int seen = 0;
  char chunk[8192];
};

// Opens and subscribes its streams with blocking calls, then leaves them to one I/O thread that
// notes arrival times while the calling thread waits for each round and reports it. The messages
// to the parent mark the phases, so their order must match the sends and receives in main.
class Clients {
 public:
  Clients(Pipe& pipe, std::uint16_t port, int count, const std::string& token)
      : pipe_(pipe), port_(port), count_(count), token_(token), arrivals_(kRounds) {}

  void Run() {
    tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port_);
    for (int i = 0; i < count_; ++i) {
      auto s = std::make_unique<Stream>(io_);
      s->socket.connect(server);
      const std::string get =
          "GET /mcp HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + token_ + "\r\n\r\n";
      asio::write(s->socket, asio::buffer(get));
      // Waits for the session id first, then for the blank line that ends its event. The response
      // headers end in "\r\n\r\n", which contains no "\n\n", so the second wait can't stop at
      // them.
      asio::read_until(s->socket, s->buffer, "sessionId=");
      asio::read_until(s->socket, s->buffer, "\n\n");
      std::string head(asio::buffers_begin(s->buffer.data()), asio::buffers_end(s->buffer.data()));
      // Keeps the text from the path up to the end of its line: "/message?sessionId=ab" followed
      // by a newline gives just that path, ready for a POST.
      const std::size_t at = head.find("/message?sessionId=");
      s->endpoint = head.substr(at, head.find('\n', at) - at);
      s->buffer.consume(s->buffer.size());
      streams_.push_back(std::move(s));
    }
    // Sent once all streams are open. The wait that follows keeps them idle while the parent reads
    // its memory.
    pipe_.Send("opened");
    if (pipe_.Receive() != "subscribe") return;

    platform::http::testing::Client poster(port_);
    for (auto& s : streams_) {
      const std::string body(kSubscribe);
      poster.Send("POST " + s->endpoint + " HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + token_ +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      if (poster.Read().status != 202) throw std::runtime_error("subscribe refused");
    }
    // The 202 only accepts the post; the answer comes on the stream. Waiting for it here makes
    // sure that each subscription stands before the parent is told so.
    for (auto& s : streams_) asio::read_until(s->socket, s->buffer, "\"subscribed\":true");
    // Later reads bypass this buffer, so what is left in it is dropped. No event can be lost by
    // that, because the parent creates no fan-out task before it has received "subscribed".
    for (auto& s : streams_) s->buffer.consume(s->buffer.size());
    // The first reads are queued before the thread starts; with no work pending, run() would
    // return at once.
    for (auto& s : streams_) Read(*s);
    std::thread io([this] { io_.run(); });
    pipe_.Send("subscribed");
    for (int round = 0; round < kRounds; ++round) {
      {
        std::unique_lock lock(mu_);
        // The predicate is checked before sleeping, so a round that filled up earlier is not
        // missed.
        done_.wait(lock, [&] { return static_cast<int>(arrivals_[round].size()) == count_; });
      }
      // Read without the lock: a stream adds one entry per round, so a full round gets no more
      // writes.
      auto [first, last] = std::minmax_element(arrivals_[round].begin(), arrivals_[round].end());
      pipe_.Send(std::to_string(*first) + " " + std::to_string(*last));
    }
    // Reads are still pending on the open streams, so run() would not return by itself and the
    // join would hang.
    io_.stop();
    io.join();
  }

 private:
  // Each completed read starts the next, so a stream has one read in flight. The handlers run on
  // the single I/O thread, which lets carry and seen go without a lock; arrivals_ is shared with
  // Run and needs mu_.
  void Read(Stream& s) {
    s.socket.async_read_some(asio::buffer(s.chunk), [this, &s](boost::system::error_code ec, std::size_t n) {
      if (ec) return;
      // Taken before the search, so scanning the text does not count as delivery time. Markers
      // that come in one read share this time.
      const std::int64_t now = NowNs();
      std::string text = s.carry + std::string(s.chunk, n);
      for (std::size_t at = text.find(kNotification); at != std::string::npos;
           at = text.find(kNotification, at + kNotification.size())) {
        // arrivals_ has room for kRounds rounds; later markers are counted but not stored.
        if (s.seen < kRounds) {
          std::lock_guard lock(mu_);
          arrivals_[s.seen].push_back(now);
          if (static_cast<int>(arrivals_[s.seen].size()) == count_) done_.notify_all();
        }
        ++s.seen;
      }
      // One byte short of a whole marker: a marker split between reads is found, a whole one not twice.
      const std::size_t keep = kNotification.size() - 1;
      // The marker has 31 characters, so 30 are kept. If a read ends after the first 20 of them,
      // they are in the tail and the next read completes the match.
      s.carry = text.size() > keep ? text.substr(text.size() - keep) : text;
      Read(s);
    });
  }

  Pipe& pipe_;
  std::uint16_t port_;
  int count_;
  std::string token_;
  asio::io_context io_;
  // Declared after io_ and so destroyed before it, since the sockets need their io_context alive.
  // The pointers keep each Stream at a fixed address for its pending read.
  std::vector<std::unique_ptr<Stream>> streams_;
  std::mutex mu_;
  std::condition_variable done_;
  // One list of arrival times per round, indexed by Stream::seen.
  std::vector<std::vector<std::int64_t>> arrivals_;
};

int RunClients(Pipe pipe) {
  std::string line = pipe.Receive();  // "<port> <sessions> <token>"
  // For "8080 1000 tok", a is 4 and b is 9, which gives the port "8080", the count "1000" and the
  // rest of the line as the token.
  const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
  Clients clients(pipe, static_cast<std::uint16_t>(std::stoi(line.substr(0, a))),
                  std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1));
  clients.Run();
  return 0;
}

// ---- The server side
// ---------------------------------------------------------------------------------------

struct Percentiles {
  double median, p90, p99;
};

// Sorts its own copy and takes the value at the rounded-down position q * (n - 1): of 2,000
// values, those at 999, 1799 and 1979. It needs at least one value.
Percentiles Summarise(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
  };
  return {at(0.5), at(0.9), at(0.99)};
}

void RoundTrips(mcp::testing::Endpoint& endpoint, const std::string& token, const char* label,
                const std::string& body, int calls) {
  mcp::testing::StreamClient stream(endpoint.port(), token);
  platform::http::testing::Client poster(endpoint.port());
  // Built once outside the loop, so its assembly is not timed. The repeated request id does no
  // harm because one call is in flight at a time.
  const std::string request = "POST " + stream.endpoint() +
                              " HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<double> micros;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    const std::int64_t t0 = NowNs();
    poster.Send(request);
    // The time covers both the 202 on the posting connection and the answer on the stream, read in
    // that order.
    if (poster.Read().status != 202) throw std::runtime_error("post refused");
    (void)stream.Next();
    micros.push_back(static_cast<double>(NowNs() - t0) / 1e3);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Percentiles p = Summarise(micros);
  std::printf("%-34s median %8.1f us  p90 %8.1f us  p99 %8.1f us  (%.0f calls/s, one client)\n", label,
              p.median, p.p90, p.p99, calls / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int sessions = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
  // Each session takes a socket in the server and another in the child. The soft limit is raised
  // to the hard one before the child is made, so that the child inherits it.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  // The child is made before any thread starts.
  int down[2], up[2];
  // down carries lines from parent to child, up the other way; index 0 is the reading end.
  if (pipe(down) != 0 || pipe(up) != 0) return 1;
  platform::testing::ChildProcess child([&] {
    // Each process closes the ends it doesn't use. Otherwise a reader would itself hold the
    // writing end open and would not see end of file when the other process dies.
    close(down[1]);
    close(up[0]);
    return RunClients(Pipe(down[0], up[1]));
  });
  close(down[0]);
  close(up[1]);
  Pipe clients(up[0], down[1]);

  platform::http::Settings settings;  // a thread per core
  if (const char* threads = std::getenv("BENCH_THREADS"))
    settings.threads = static_cast<unsigned>(std::atoi(threads));
  mcp::testing::Endpoint endpoint(settings);
  const models::User agent = endpoint.AddUser("agent@example.com");
  const std::string token = endpoint.TokenFor(agent);
  for (int i = 0; i < 20; ++i) (void)endpoint.store().AddTask("task " + std::to_string(i), agent.id);

  // The ping runs no query, so it gives the base cost of post and stream against which the two
  // queries can be read.
  RoundTrips(endpoint, token, "ping round trip", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", calls);
  RoundTrips(endpoint, token, "tool call round trip (query users)",
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"query","arguments":)"
             R"({"query":"{ users { id email } }"}}})",
             calls);
  RoundTrips(endpoint, token, "tool call round trip (query tasks)",
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"query","arguments":)"
             R"({"query":"{ tasks { id } }"}}})",
             calls);
  (void)endpoint.TakeLog();

  // Returns the times just before and after the creation. The first one is the zero point of the
  // fan-out figures.
  auto create = [&](const std::string& title) {
    model::NewTask input;
    input.title = title;
    input.created_by_id = std::to_string(agent.id);
    input.assignee_id = std::to_string(agent.id);
    const std::int64_t t0 = NowNs();
    // Calls the resolver directly, so no HTTP request is part of the measured time.
    auto task = endpoint.resolver().Mutation()->CreateTask(mcp::testing::Domain::As(agent), input);
    if (!task.ok()) throw std::runtime_error(task.error().message);
    return std::pair{t0, NowNs()};
  };
  // The child still waits for its first line here, so none of its streams exist yet.
  std::vector<double> alone;
  for (int i = 0; i < kRounds; ++i) {
    auto [t0, t1] = create("alone " + std::to_string(i));
    alone.push_back(static_cast<double>(t1 - t0) / 1e6);
  }
  std::sort(alone.begin(), alone.end());
  std::printf("create task without subscribers: median %.2f ms\n", alone[alone.size() / 2]);

  // Taken after the round trips, so memory the server kept from them is not charged to the
  // sessions.
  const std::size_t before = ResidentBytes();
  clients.Send(std::to_string(endpoint.port()) + " " + std::to_string(sessions) + " " + token);
  if (clients.Receive() != "opened") return 1;
  const std::size_t opened = ResidentBytes();
  clients.Send("subscribe");
  if (clients.Receive() != "subscribed") return 1;
  const std::size_t subscribed = ResidentBytes();
  // With 1,000 sessions, a growth of 20,480,000 bytes prints as 20.0 KiB.
  std::printf("resident memory per open idle session: %.1f KiB (%d sessions, %zu -> %zu KiB)\n",
              static_cast<double>(opened - before) / 1024.0 / sessions, sessions, before / 1024,
              opened / 1024);
  // Also measured from before, so this figure includes the session itself.
  std::printf("  with one resource subscription each: %.1f KiB\n",
              static_cast<double>(subscribed - before) / 1024.0 / sessions);

  std::vector<double> lasts;
  for (int round = 0; round < kRounds; ++round) {
    // The wait for the child's line keeps rounds apart: the next task is created only when the
    // last stream has this one.
    auto [t0, t1] = create("fan-out " + std::to_string(round));
    const std::string times = clients.Receive();
    const std::int64_t first = std::stoll(times.substr(0, times.find(' ')));
    const std::int64_t last = std::stoll(times.substr(times.find(' ') + 1));
    std::printf("fan-out round %d: create returned after %.2f ms; first stream %.2f ms, last of %d %.2f ms\n",
                round + 1, static_cast<double>(t1 - t0) / 1e6, static_cast<double>(first - t0) / 1e6,
                sessions, static_cast<double>(last - t0) / 1e6);
    lasts.push_back(static_cast<double>(last - t0) / 1e6);
  }
  std::sort(lasts.begin(), lasts.end());
  std::printf("one task event to %d sessions: median %.2f ms until the last stream has it\n", sessions,
              lasts[lasts.size() / 2]);
  (void)endpoint.TakeLog();
  (void)child.WaitForExit();
  return 0;
}
