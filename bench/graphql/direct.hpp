#pragma once
// The references: the reads and writes the server does for a request, done directly on a connection of
// their own with prepared statements and the JSON written by hand; no GraphQL, no HTTP.
#include <sqlite3.h>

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
  // { users { id } }
  std::string UserIds();
  // createTask: the insert in a transaction of its own, then the task read back with its creator, assignee
  // and status.
  std::string CreateTask(int64_t creator);

 private:
  sqlite3_stmt* Prepare(const std::string& sql);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace bench
