#pragma once
// The references: the reads and writes the server does for a request, done directly on a connection of
// their own with prepared statements and the JSON written by hand; no GraphQL, no HTTP.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace bench {

class Direct {
 public:
  // The server's settings: busy time-out, locking mode and synchronous mode NORMAL.
  explicit Direct(const std::string& path);
  ~Direct();
  Direct(const Direct&) = delete;
  Direct& operator=(const Direct&) = delete;

  // { tasks { id title createdBy { email } status { code } } }: the task list, one read of the users
  // behind its creators, updaters and assignees, one of its statuses.
  std::string TaskList();
  // The same answer from the work the server's operation does: every column of every task, its creator,
  // updater, assignee and status (every column, each read once per key and shared by the tasks that name
  // it), a full record per task as the API shows it, and only the requested fields written.
  std::string TaskRecords();
  // { users { id } }
  std::string UserIds();
  // createTask: the insert in a transaction of its own, then the task read back with its creator, assignee
  // and status.
  std::string CreateTask(int64_t creator);

 private:
  sqlite3_stmt* Prepare(const std::string& sql);

  sqlite3* db_ = nullptr;
  size_t last_task_count_ = 0;  // sizes the next listing
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace bench
