#pragma once
// A database file behind a pool of connections. Every connection gets the same settings; idle ones
// are reused and the pool grows with the number of callers at once.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/db/connection.hpp"
#include "platform/db/lock_gate.hpp"

namespace platform::db {

struct Options {
  std::string path;
  // Statements that take longer are reported as warnings.
  std::chrono::milliseconds slow_statement{200};
  // Receives each warning line without its line end; when empty, lines go to standard output with
  // a date and time prefix, one write each.
  std::function<void(std::string_view line)> warn;
};

class Database;

// A connection borrowed from the pool; it goes back when the lease ends.
class [[nodiscard]] Lease {
 public:
  Lease(std::shared_ptr<Database> db, std::unique_ptr<Connection> conn)
      : db_(std::move(db)), conn_(std::move(conn)) {}
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_.get(); }

 private:
  void Return();
  std::shared_ptr<Database> db_;
  std::unique_ptr<Connection> conn_;
};

class Database : public std::enable_shared_from_this<Database> {
 public:
  // Opens a first connection and asks it for the library version; an error there fails the open.
  // A file that is not a database still opens: that surfaces at its first read.
  [[nodiscard]] static Result<std::shared_ptr<Database>> Open(Options options);

  [[nodiscard]] Result<Lease> Acquire();
  [[nodiscard]] const std::string& version() const { return version_; }
  [[nodiscard]] std::size_t idle_connections() const;

 private:
  friend class Lease;
  struct Private {};

 public:
  Database(Private, std::shared_ptr<const Options> options)
      : options_(std::move(options)), gate_(std::make_shared<LockGate>(kBusyTimeout)) {}

 private:
  void Release(std::unique_ptr<Connection> conn);

  std::shared_ptr<const Options> options_;
  // Shared by every connection of this database.
  std::shared_ptr<LockGate> gate_;
  std::string version_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace platform::db
