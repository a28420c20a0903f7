// The store against the same reads and writes done by hand on a raw connection: listing 1,000 tasks
// with creator and status (and with all four task associations), and inserting a task then reading it
// back with its associations. Listings also report the C++ heap allocations per task.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/allocations.hpp"
#include "models/testing/temp_store.hpp"
#include "models/time_text.hpp"

namespace {

using models::Key;

// Tasks are dealt out in turn, so each user creates 20 of them and each status holds 200.
constexpr int kTasks = 1000, kUsers = 50, kStatuses = 5;

// Allocations per listed task over the timed loop.
class AllocationCounter {
 public:
  // The count starts at construction, so the object belongs after the seeding and right before the
  // timed loop.
  AllocationCounter() : start_(bench::Allocations()) {}
  void Report(benchmark::State& state) const {
    // The lower bound of 1 keeps the division valid when no iteration was run.
    double per_task = static_cast<double>(bench::Allocations() - start_) /
                      static_cast<double>(std::max<std::int64_t>(1, state.iterations() * kTasks));
    state.counters["allocs_per_task"] = per_task;
  }

 private:
  long long start_;
};

// A temporary store filled with the users, statuses and tasks of one benchmark. The keys are kept
// so that benchmarks can refer to existing rows.
struct Seeded {
  models::testing::TempStore temp;
  std::vector<Key> users, statuses;

  // full: every task has an updater and every other one an assignee, as after a round of updates.
  explicit Seeded(bool full = false) {
    for (int i = 0; i < kUsers; ++i)
      users.push_back(temp.AddUser("user" + std::to_string(i) + "@example.com").id);
    for (int i = 0; i < kStatuses; ++i) statuses.push_back(temp.AddStatus("status" + std::to_string(i)).id);
    // All inserts share one transaction, because a commit for each of the thousand rows would make
    // the seeding far slower.
    auto r = temp.store().Transact(platform::db::TxMode::kDeferred,
                                   [&](const models::Store& tx) -> platform::Result<void> {
                                     for (int i = 0; i < kTasks; ++i) {
                                       models::Task t;
                                       t.title = "task " + std::to_string(i);
                                       t.content = "some content for the task";
                                       t.priority = "normal";
                                       t.created_by_id = users[i % kUsers];
                                       t.status_id = statuses[i % kStatuses];
                                       if (full) {
                                         t.updated_by_id = t.created_by_id;
                                         // The assignee is the user after the creator, so the two
                                         // differ: task 0 is created by user 0 and assigned to
                                         // user 1. Half of the tasks, 500, get one.
                                         if (i % 2 == 0) t.assignee_id = users[(i + 1) % kUsers];
                                       }
                                       if (auto w = tx.InsertTask(t); !w.ok()) return w;
                                     }
                                     return platform::Ok();
                                   });
    // A failed insert comes out here, so no benchmark is run on a partly filled store.
    if (!r.ok()) throw std::runtime_error(r.error().message);
  }
};

// The hand-written side: one raw connection, its statements prepared once.
class Direct {
 public:
  // There is no create flag, so a missing file is an error and not a new, empty database.
  explicit Direct(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("open");
    // The seeded store keeps the same file in use, so a busy lock is waited for up to five seconds
    // instead of failing at once.
    sqlite3_exec(db_, "PRAGMA busy_timeout = 5000; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  }
  ~Direct() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, stmt] : stmts_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  // Prepares a text on first use and hands out the same statement afterwards. Direct owns it, so
  // callers must not finalize it, but they must reset it when done, since the next user of that
  // text gets it in the state they left it.
  sqlite3_stmt* Prepare(const std::string& sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    stmts_.emplace(sql, stmt);
    return stmt;
  }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  // Keyed by the full SQL text, so key lists of different lengths are separate statements.
  std::unordered_map<std::string, sqlite3_stmt*> stmts_;
};

// NULL becomes an empty string. The length is asked for after the text, since the text call may
// convert the value and change its size.
std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* p = sqlite3_column_text(s, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, col)) : std::string();
}
// Kept as the column's text, as the store keeps it.
models::StoredTime TimeAt(sqlite3_stmt* s, int col) {
  // SQLite's pointer holds only until the statement is stepped, reset or finalized. NULL gives an
  // empty StoredTime.
  const unsigned char* p = sqlite3_column_text(s, col);
  if (p == nullptr) return {};
  return models::StoredTime::FromColumn(
      {reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, col))});
}

// The column numbers follow the order of kTaskSelect, and both must change together. Service,
// assignee and due date are tested for NULL and then left as they are, so t should come in fresh.
// A NULL updater reads as 0, which LoadDirect takes as none.
void ReadTaskInto(sqlite3_stmt* s, models::Task& t) {
  t.id = sqlite3_column_int64(s, 0);
  t.title = Text(s, 1);
  t.content = Text(s, 2);
  if (sqlite3_column_type(s, 3) != SQLITE_NULL) t.service_id = sqlite3_column_int64(s, 3);
  t.created_by_id = sqlite3_column_int64(s, 4);
  t.updated_by_id = sqlite3_column_int64(s, 5);
  if (sqlite3_column_type(s, 6) != SQLITE_NULL) t.assignee_id = sqlite3_column_int64(s, 6);
  t.status_id = sqlite3_column_int64(s, 7);
  if (sqlite3_column_type(s, 8) != SQLITE_NULL) t.due_date = TimeAt(s, 8);
  t.priority = Text(s, 9);
  t.created_at = TimeAt(s, 10);
  t.updated_at = TimeAt(s, 11);
}

models::Task ReadTask(sqlite3_stmt* s) {
  models::Task t;
  ReadTaskInto(s, t);
  return t;
}

// The order of these columns is what ReadTaskInto counts on, from 0 for id to 11 for updated_at.
constexpr const char* kTaskSelect =
    "SELECT id, title, content, service_id, created_by_id, updated_by_id, assignee_id, status_id, due_date, "
    "priority, created_at, updated_at FROM tasks";

// Three keys give "(?,?,?)". The text depends on the count alone, so lists of equal length share a
// cached statement. No keys give "()", which SQLite accepts as an empty list.
std::string InList(const std::string& prefix, std::size_t n) {
  std::string sql = prefix + "(";
  for (std::size_t i = 0; i < n; ++i) sql += i == 0 ? "?" : ",?";
  return sql + ")";
}

// Creators and statuses of the tasks, read by key lists and shared by the tasks, as the store does.
void LoadDirect(Direct& d, std::vector<models::Task>& tasks, bool assignee, bool updater = false) {
  // Works in three steps: collect the keys the tasks refer to, read each needed user and status
  // once, then point the tasks at the shared records. Creators, updaters and assignees go into one
  // list, so one query on users serves all three.
  std::vector<Key> user_keys, status_keys;
  for (const auto& t : tasks) {
    user_keys.push_back(t.created_by_id);
    if (updater && t.updated_by_id != 0) user_keys.push_back(t.updated_by_id);
    if (assignee && t.assignee_id) user_keys.push_back(*t.assignee_id);
    status_keys.push_back(t.status_id);
  }
  for (auto* keys : {&user_keys, &status_keys}) {
    // std::unique removes only neighbouring duplicates, hence the sort. For the full listing 2,500
    // user keys shrink to 50, and 1,000 status keys to 5.
    std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
  }
  std::unordered_map<Key, std::shared_ptr<const models::User>> users;
  sqlite3_stmt* s = d.Prepare(
      InList("SELECT id, email, password, created_at, updated_at FROM users WHERE id IN ", user_keys.size()));
  // SQLite numbers parameters from 1. A reused statement has exactly as many of them as there are
  // keys, so no value from an earlier run survives.
  for (std::size_t i = 0; i < user_keys.size(); ++i)
    sqlite3_bind_int64(s, static_cast<int>(i + 1), user_keys[i]);
  while (sqlite3_step(s) == SQLITE_ROW) {
    models::User u;
    u.id = sqlite3_column_int64(s, 0);
    u.email = Text(s, 1);
    u.password = Text(s, 2);
    u.created_at = TimeAt(s, 3);
    u.updated_at = TimeAt(s, 4);
    users.emplace(u.id, std::make_shared<const models::User>(std::move(u)));
  }
  // Ends the read and makes the cached statement ready for new values; SQLite refuses to bind to
  // one that is still running.
  sqlite3_reset(s);
  std::unordered_map<Key, std::shared_ptr<const models::TaskStatus>> statuses;
  s = d.Prepare(InList("SELECT id, code, label, created_at, updated_at FROM task_statuses WHERE id IN ",
                       status_keys.size()));
  for (std::size_t i = 0; i < status_keys.size(); ++i)
    sqlite3_bind_int64(s, static_cast<int>(i + 1), status_keys[i]);
  while (sqlite3_step(s) == SQLITE_ROW) {
    models::TaskStatus st;
    st.id = sqlite3_column_int64(s, 0);
    st.code = Text(s, 1);
    st.label = Text(s, 2);
    st.created_at = TimeAt(s, 3);
    st.updated_at = TimeAt(s, 4);
    statuses.emplace(st.id, std::make_shared<const models::TaskStatus>(std::move(st)));
  }
  sqlite3_reset(s);
  for (auto& t : tasks) {
    // A key without a row leaves the association empty instead of failing. Tasks with the same
    // creator share one record.
    if (auto it = users.find(t.created_by_id); it != users.end()) t.created_by = it->second;
    if (updater) {
      if (auto it = users.find(t.updated_by_id); it != users.end()) t.updated_by = it->second;
    }
    if (assignee && t.assignee_id) {
      if (auto it = users.find(*t.assignee_id); it != users.end()) t.assignee = it->second;
    }
    if (auto it = statuses.find(t.status_id); it != statuses.end()) t.status = it->second;
  }
}

// Seeding happens before the loop and is not timed. Freeing each result falls inside it, here and
// in the direct version alike.
void BM_ListTasksStore(benchmark::State& state) {
  Seeded seeded;
  AllocationCounter allocations;
  for (auto _ : state) {
    auto tasks = seeded.temp.store().ListTasks({models::TaskAssoc::CreatedBy, models::TaskAssoc::Status});
    // The size is checked as well, so that a short listing is not reported as a fast one.
    if (!tasks.ok() || tasks->size() != kTasks) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(tasks);
  }
  allocations.Report(state);
  // Turns the result into tasks per second as well as time per listing.
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ListTasksStore)->Unit(benchmark::kMicrosecond);

void BM_ListTasksDirect(benchmark::State& state) {
  Seeded seeded;
  // A second connection to the seeded file. It is declared after seeded and so closed before the
  // temporary store goes away.
  Direct d(seeded.temp.path());
  AllocationCounter allocations;
  for (auto _ : state) {
    std::vector<models::Task> tasks;
    // Prepared in the first iteration and found in the cache afterwards, so preparation hardly
    // counts in the average.
    sqlite3_stmt* s = d.Prepare(kTaskSelect);
    while (sqlite3_step(s) == SQLITE_ROW) tasks.push_back(ReadTask(s));
    sqlite3_reset(s);
    LoadDirect(d, tasks, false);
    if (tasks.size() != kTasks) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(tasks);
  }
  allocations.Report(state);
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ListTasksDirect)->Unit(benchmark::kMicrosecond);

// What the task list of the API reads: creator, updater, assignee and status.
void BM_ListTasksFullStore(benchmark::State& state) {
  // Seeded with updaters and assignees, so all four associations have records to load.
  Seeded seeded(true);
  AllocationCounter allocations;
  for (auto _ : state) {
    auto tasks = seeded.temp.store().ListTasks({models::TaskAssoc::CreatedBy, models::TaskAssoc::UpdatedBy,
                                                models::TaskAssoc::Assignee, models::TaskAssoc::Status});
    if (!tasks.ok() || tasks->size() != kTasks) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(tasks);
  }
  allocations.Report(state);
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ListTasksFullStore)->Unit(benchmark::kMicrosecond);

// The same reads by hand, the records built as cheaply as their type allows: the result sized from
// the start, each row decoded in place.
void BM_ListTasksFullDirect(benchmark::State& state) {
  Seeded seeded(true);
  Direct d(seeded.temp.path());
  AllocationCounter allocations;
  for (auto _ : state) {
    std::vector<models::Task> tasks;
    // With room for all rows from the start, the vector doesn't move the tasks already read while
    // it grows.
    tasks.reserve(kTasks);
    sqlite3_stmt* s = d.Prepare(kTaskSelect);
    while (sqlite3_step(s) == SQLITE_ROW) ReadTaskInto(s, tasks.emplace_back());
    sqlite3_reset(s);
    // Both flags are set, to load the same four associations as the store version.
    LoadDirect(d, tasks, true, true);
    if (tasks.size() != kTasks) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(tasks);
  }
  allocations.Report(state);
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ListTasksFullDirect)->Unit(benchmark::kMicrosecond);

// One status with its 200 tasks.
void BM_FindStatusWithTasksStore(benchmark::State& state) {
  Seeded seeded;
  AllocationCounter allocations;
  for (auto _ : state) {
    // Status 0 belongs to tasks 0, 5, 10 and so on, which makes 1000 / 5 = 200.
    auto status = seeded.temp.store().FindTaskStatus(seeded.statuses[0], {models::TaskStatusAssoc::Tasks});
    if (!status.ok() || status->tasks.size() != kTasks / kStatuses) state.SkipWithError("find failed");
    benchmark::DoNotOptimize(status);
  }
  allocations.Report(state);
}
BENCHMARK(BM_FindStatusWithTasksStore)->Unit(benchmark::kMicrosecond);

// Reading the stored time text, as every listed record does twice or more.
void BM_ParseStoredTime(benchmark::State& state) {
  // Three shapes of the text: nine fraction digits, none, and one with a negative offset. The loop
  // takes them in turn, so the result is their average.
  const std::string_view texts[] = {"2026-12-21 08:10:31.123456789+00:00", "2024-05-01 12:00:00+00:00",
                                    "2024-05-01 12:00:00.5-07:00"};
  std::size_t i = 0;
  for (auto _ : state) {
    platform::Time t = models::ParseStoredTime(texts[i++ % 3]);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ParseStoredTime);

// The table grows by one task per iteration, as it does in the direct version.
void BM_CreateTaskStore(benchmark::State& state) {
  Seeded seeded;
  const models::Store& store = seeded.temp.store();
  for (auto _ : state) {
    models::Task t;
    t.title = "new task";
    t.content = "content";
    t.priority = "high";
    t.created_by_id = seeded.users[0];
    t.assignee_id = seeded.users[1];
    t.status_id = seeded.statuses[0];
    if (!store.InsertTask(t).ok()) state.SkipWithError("insert failed");
    // The key comes from the insert: nothing else here sets t.id.
    auto back = store.FindTask(
        t.id, {models::TaskAssoc::CreatedBy, models::TaskAssoc::Assignee, models::TaskAssoc::Status});
    if (!back.ok()) state.SkipWithError("reload failed");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_CreateTaskStore)->Unit(benchmark::kMicrosecond);

void BM_CreateTaskDirect(benchmark::State& state) {
  Seeded seeded;
  Direct d(seeded.temp.path());
  for (auto _ : state) {
    models::Task t;
    t.title = "new task";
    t.content = "content";
    t.priority = "high";
    t.created_by_id = seeded.users[0];
    t.assignee_id = seeded.users[1];
    t.status_id = seeded.statuses[0];
    t.created_at = t.updated_at = platform::Time::Now();
    // Formatted once and bound to both time columns. It must outlive the step, because
    // SQLITE_STATIC tells SQLite to use the caller's memory without copying; the same holds for
    // the strings in t.
    auto created = models::FormatStoredTime(t.created_at);
    sqlite3_stmt* s = d.Prepare(
        "INSERT INTO tasks (title, content, service_id, created_by_id, updated_by_id, assignee_id, "
        "status_id, "
        "due_date, priority, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_bind_text(s, 1, t.title.data(), static_cast<int>(t.title.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, t.content.data(), static_cast<int>(t.content.size()), SQLITE_STATIC);
    // No service, and below no due date: both are stored as NULL and read back as unset.
    sqlite3_bind_null(s, 3);
    sqlite3_bind_int64(s, 4, t.created_by_id);
    sqlite3_bind_int64(s, 5, t.updated_by_id);
    sqlite3_bind_int64(s, 6, *t.assignee_id);
    sqlite3_bind_int64(s, 7, t.status_id);
    sqlite3_bind_null(s, 8);
    sqlite3_bind_text(s, 9, t.priority.data(), static_cast<int>(t.priority.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 10, created.data, static_cast<int>(created.size), SQLITE_STATIC);
    sqlite3_bind_text(s, 11, created.data, static_cast<int>(created.size), SQLITE_STATIC);
    // No transaction is open, so SQLite commits within this step and the commit is part of the
    // measured time.
    if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
    // The old bindings remain after the reset, but all eleven are set again before the next step.
    sqlite3_reset(s);
    // The value belongs to this connection, so inserts made through another one can't disturb it.
    Key id = sqlite3_last_insert_rowid(d.db());
    std::vector<models::Task> back;
    // The longer text is a cache entry of its own, apart from the plain listing.
    s = d.Prepare(std::string(kTaskSelect) + " WHERE id = ?");
    sqlite3_bind_int64(s, 1, id);
    while (sqlite3_step(s) == SQLITE_ROW) back.push_back(ReadTask(s));
    sqlite3_reset(s);
    // Assignee but no updater, which matches the three associations the store version asks for.
    LoadDirect(d, back, true);
    if (back.size() != 1) state.SkipWithError("reload failed");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_CreateTaskDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
