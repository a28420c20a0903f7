// The mixed load: keep-alive clients send reads, creates and updates to the real server over a seeded
// database while WebSocket clients hold taskCreated subscriptions. Prints throughput and p50/p99/max per
// operation, how long events took from their createTask being sent until a subscriber had them, the
// server's resident memory at the start, its peak and at the end, and checks that no request failed and
// that every subscriber had every task created for its user, each once and no other. Each client is one
// of the users and picks, at random from a seed of its own: a task by key with its status and creator
// (40 %), the users (20 %), createTask assigned round the subscribed users (25 %) or updateTask of a
// seeded task (15 %).
// Usage: load_bench [seconds, default 60] [clients, default 200] [subscribers, default 50]
//                   [users, default 20]
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/graphql/bench_support.hpp"
#include "bench/graphql/subscribers.hpp"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kServerCores = 4;
constexpr int kLoadThreads = 4;
constexpr int kSeededTasks = 1000;

enum Op { kReadTask, kReadUsers, kCreate, kUpdate, kOps };
constexpr const char* kOpNames[kOps] = {"read task", "read users", "createTask", "updateTask"};

std::string Email(int user) {
  return user == 1 ? "bench@example.com" : "user" + std::to_string(user) + "@example.com";
}

// Everyone may update tasks: one role with that permission, given to every user before they log in.
void GrantTaskUpdates(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  sqlite3_busy_timeout(db, 5000);
  const char* sql =
      "BEGIN;"
      "INSERT INTO permissions(id, code, description) VALUES (1, 'task:update', 'load');"
      "INSERT INTO roles(id, name, description) VALUES (1, 'load', 'load');"
      "INSERT INTO role_permissions(role_id, permission_id) VALUES (1, 1);"
      "INSERT INTO user_roles(user_id, role_id) SELECT id, 1 FROM users;"
      "COMMIT;";
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("grant: " + message);
}

std::string TitleIn(const std::string& message) {
  const std::string marker = "\"title\":\"";
  const std::size_t at = message.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t from = at + marker.size();
  return message.substr(from, message.find('"', from) - from);
}

// What one subscriber has had: when each title of the load's tasks first came, how many came again, and
// whether a warm-up event came.
struct Seen {
  std::unordered_map<std::string, Clock::time_point> titles;
  long repeated = 0;
  bool warm = false;
  int errors = 0;
};

// A task the load created, for the subscribers of its assignee.
struct Created {
  std::string title;
  int assignee = 0;
  Clock::time_point sent;
};

// One client's own state; only its I/O thread touches it while the load runs.
struct Client {
  int user = 0;
  std::mt19937 rng;
  Op op = kReadTask;
  int assignee = 0;
  std::string title;  // of the create in flight
  long sent = 0;
  std::vector<long> us[kOps];
  long errors[kOps] = {};
  std::string first_error;
  std::vector<Created> created;  // answered without errors
};

// What the subscribers had of the tasks created for their users.
struct Delivery {
  long expected = 0, delivered = 0, lost = 0, repeated = 0, foreign = 0;
  std::vector<long> us;  // from the create sent until the subscriber had it, per delivery
};

long Percentile(std::vector<long>& v, double p) {
  if (v.empty()) return 0;
  const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 200;
  const int subscribers = argc > 3 ? std::atoi(argv[3]) : 50;
  const int users = argc > 4 ? std::atoi(argv[4]) : 20;
  if (seconds <= 0 || clients <= 0 || subscribers < 0 || users <= 0) {
    std::fprintf(stderr, "usage: load_bench [seconds] [clients] [subscribers] [users]\n");
    return 2;
  }
  const Cores cores = SplitCores(kServerCores);
  Server server({.users = users, .tasks = kSeededTasks, .statuses = 3}, cores.server);
  PinTo(cores.load);  // the clients' threads start from here
  GrantTaskUpdates(server.db_path());
  std::vector<std::string> user_tokens(static_cast<std::size_t>(users) + 1);
  for (int u = 1; u <= users; ++u) user_tokens[static_cast<std::size_t>(u)] = server.Login(Email(u));
  std::printf("kuv mixed load: %d clients and %d subscribers over %d users for %d s; %s\n", clients,
              subscribers, users, seconds,
              cores.server.empty() ? "no pinning (too few cores)"
                                   : ("server on " + std::to_string(kServerCores) + " cores, clients on " +
                                      std::to_string(cores.load.size()) + " others")
                                         .c_str());

  // Subscriber j is user j % users + 1; tasks are assigned round the subscribed users only.
  const int subscribed_users = std::min(subscribers, users);
  std::mutex seen_mu;
  std::vector<Seen> seen(static_cast<std::size_t>(subscribers));
  SubscriberSet set(server.port(), [&](int index, const std::string& message) {
    std::lock_guard lock(seen_mu);
    Seen& s = seen[static_cast<std::size_t>(index)];
    if (message.find("\"next\"") == std::string::npos) {
      ++s.errors;  // an error or an early end of the subscription
      return;
    }
    const Clock::time_point now = Clock::now();
    const std::string title = TitleIn(message);
    if (title.rfind("warm-up", 0) == 0) {
      s.warm = true;
    } else if (!s.titles.emplace(title, now).second) {
      ++s.repeated;
    }
  });
  for (int j = 0; j < subscribers; ++j) set.Add(user_tokens[static_cast<std::size_t>(j % users + 1)]);
  set.WaitConnected(std::chrono::seconds(60));
  set.SubscribeAll("subscription { taskCreated { id title } }");
  // Subscriptions start on the server's own time: warm up until every one has had an event.
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) throw std::runtime_error("not every subscription started");
    for (int u = 1; u <= subscribed_users; ++u) {
      (void)server.Post(
          "mutation { createTask(input: {title: \"warm-up\", content: \"c\", createdById: 1, assigneeId: " +
          std::to_string(u) + ", priority: \"p\"}) { id } }");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(seen_mu);
    if (std::all_of(seen.begin(), seen.end(), [](const Seen& s) { return s.warm; })) break;
  }

  std::vector<Client> state(static_cast<std::size_t>(clients));
  std::vector<std::string> tokens;
  for (int i = 0; i < clients; ++i) {
    Client& c = state[static_cast<std::size_t>(i)];
    c.user = i % users + 1;
    c.rng.seed(static_cast<unsigned>(i) + 1);
    tokens.push_back(user_tokens[static_cast<std::size_t>(c.user)]);
  }

  const long rss_start = ResidentKiB(server.pid());
  std::atomic<long> rss_peak{rss_start};
  std::atomic<bool> running{true};
  std::thread sampler([&] {
    while (running.load()) {
      const long now = ResidentKiB(server.pid());
      if (now > rss_peak.load()) rss_peak.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  const Clock::time_point start = Clock::now();
  const Clock::time_point until = start + std::chrono::seconds(seconds);
  RunClients(
      server.port(), tokens, kLoadThreads,
      [&](int index, const Answer* previous) -> std::optional<std::string> {
        Client& c = state[static_cast<std::size_t>(index)];
        if (previous != nullptr) {
          c.us[c.op].push_back(std::chrono::duration_cast<std::chrono::microseconds>(previous->took).count());
          const bool ok = previous->status == 200 && previous->body.find("\"errors\"") == std::string::npos;
          if (!ok) {
            ++c.errors[c.op];
            if (c.first_error.empty()) {
              c.first_error = std::to_string(previous->status) + " " + previous->body.substr(0, 300);
            }
            if (previous->status == 0) return std::nullopt;  // the connection is gone
          } else if (c.op == kCreate && c.assignee != 0) {
            c.created.push_back({c.title, c.assignee, Clock::now() - previous->took});
          }
        }
        if (Clock::now() >= until) return std::nullopt;
        const unsigned roll = c.rng() % 100;
        const std::string n = std::to_string(index) + "-" + std::to_string(c.sent++);
        std::string query;
        if (roll < 40) {
          c.op = kReadTask;
          query = "{ task(id: \"" + std::to_string(c.rng() % kSeededTasks + 1) +
                  "\") { id title status { code } createdBy { email } } }";
        } else if (roll < 60) {
          c.op = kReadUsers;
          query = "{ users { id email } }";
        } else if (roll < 85) {
          c.op = kCreate;
          c.assignee = subscribed_users > 0 ? static_cast<int>(c.sent % subscribed_users) + 1 : 0;
          c.title = "load " + n;
          query = "mutation { createTask(input: {title: \"" + c.title +
                  "\", content: \"c\", createdById: " + std::to_string(c.user) +
                  (c.assignee != 0 ? ", assigneeId: " + std::to_string(c.assignee) : "") +
                  ", priority: \"p\"}) { id title } }";
        } else {
          c.op = kUpdate;
          query = "mutation { updateTask(id: \"" + std::to_string(c.rng() % kSeededTasks + 1) +
                  "\", input: {title: \"update " + n + "\"}) { id title } }";
        }
        return "{\"query\":" + Quoted(query) + "}";
      });
  const double took = std::chrono::duration<double>(Clock::now() - start).count();

  // Every created task's event should reach each subscriber of its assignee, once, and no other task's.
  std::vector<std::vector<const Created*>> for_user(static_cast<std::size_t>(users) + 1);
  for (const Client& c : state) {
    for (const Created& created : c.created)
      for_user[static_cast<std::size_t>(created.assignee)].push_back(&created);
  }
  auto tally = [&] {
    Delivery d;
    std::lock_guard lock(seen_mu);
    for (int j = 0; j < subscribers; ++j) {
      const Seen& s = seen[static_cast<std::size_t>(j)];
      long mine = 0;
      for (const Created* created : for_user[static_cast<std::size_t>(j % users + 1)]) {
        ++d.expected;
        auto it = s.titles.find(created->title);
        if (it == s.titles.end()) {
          ++d.lost;
          continue;
        }
        ++mine;
        d.us.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(it->second - created->sent).count());
      }
      d.delivered += mine;
      d.foreign += static_cast<long>(s.titles.size()) - mine;
      d.repeated += s.repeated;
    }
    return d;
  };
  // What is still on its way is waited for; what is lost stays so.
  const Clock::time_point drain_until = Clock::now() + std::chrono::seconds(10);
  while (tally().lost > 0 && Clock::now() < drain_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  running = false;
  sampler.join();
  const long rss_end = ResidentKiB(server.pid());

  long total = 0, errors = 0;
  std::string first_error;
  std::printf("\n  %-12s %9s %9s %9s %9s %9s %7s\n", "operation", "requests", "req/s", "p50 ms", "p99 ms",
              "max ms", "errors");
  std::vector<long> all;
  for (int op = 0; op < kOps; ++op) {
    std::vector<long> us;
    long op_errors = 0;
    for (Client& c : state) {
      us.insert(us.end(), c.us[op].begin(), c.us[op].end());
      op_errors += c.errors[op];
    }
    all.insert(all.end(), us.begin(), us.end());
    total += static_cast<long>(us.size());
    errors += op_errors;
    const long max = us.empty() ? 0 : *std::max_element(us.begin(), us.end());
    std::printf("  %-12s %9zu %9.0f %9.2f %9.2f %9.2f %7ld\n", kOpNames[op], us.size(),
                static_cast<double>(us.size()) / took, Percentile(us, 0.5) / 1e3, Percentile(us, 0.99) / 1e3,
                max / 1e3, op_errors);
  }
  const long all_max = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  std::printf("  %-12s %9ld %9.0f %9.2f %9.2f %9.2f %7ld\n", "all", total, static_cast<double>(total) / took,
              Percentile(all, 0.5) / 1e3, Percentile(all, 0.99) / 1e3, all_max / 1e3, errors);
  for (const Client& c : state) {
    if (!c.first_error.empty()) {
      std::printf("  first error: %s\n", c.first_error.c_str());
      break;
    }
  }
  long subscription_errors = 0;
  {
    std::lock_guard lock(seen_mu);
    for (const Seen& s : seen) subscription_errors += s.errors;
  }
  Delivery d = tally();
  const long delivery_max = d.us.empty() ? 0 : *std::max_element(d.us.begin(), d.us.end());
  std::printf(
      "  subscriptions: %ld events due, %ld delivered, %ld lost, %ld delivered twice, %ld of other tasks, "
      "%ld errors\n",
      d.expected, d.delivered, d.lost, d.repeated, d.foreign, subscription_errors);
  std::printf("  %-12s %9s %9s %9.2f %9.2f %9.2f   (from the create sent until the subscriber had it)\n",
              "event", "", "", Percentile(d.us, 0.5) / 1e3, Percentile(d.us, 0.99) / 1e3, delivery_max / 1e3);
  std::printf("  server resident memory: %ld KiB at the start, %ld KiB at the peak, %ld KiB at the end\n",
              rss_start, rss_peak.load(), rss_end);
  const bool delivered = d.lost == 0 && d.repeated == 0 && d.foreign == 0 && subscription_errors == 0;
  return errors == 0 && delivered && set.failed() == 0 ? 0 : 1;
}
