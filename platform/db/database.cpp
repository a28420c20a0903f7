/*
 * Lends connections out and takes them back. Acquire pops the connection returned last or, when
 * none is idle, opens a new one; the lease hands it to Release when it ends. The mutex guards the
 * idle list alone, so opening a connection or rolling one back holds up no other caller.
 */
#include "platform/db/database.hpp"

namespace platform::db {

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    // The connection held so far goes back first; overwriting conn_ would close it instead of
    // pooling it.
    Return();
    db_ = std::move(other.db_);
    conn_ = std::move(other.conn_);
  }
  return *this;
}

Lease::~Lease() { Return(); }

void Lease::Return() {
  if (db_ && conn_) db_->Release(std::move(conn_));
  db_.reset();
}

Result<std::shared_ptr<Database>> Database::Open(Options options) {
  auto shared = std::make_shared<const Options>(std::move(options));
  auto db = std::make_shared<Database>(Private{}, shared);
  KUV_TRY(auto conn, Connection::Open(shared, db->gate_));
  KUV_TRY(conn->Query("select sqlite_version()", [&](const Row& row) { db->version_ = row.String(0); }));
  db->idle_.push_back(std::move(conn));
  return db;
}

Result<Lease> Database::Acquire() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(shared_from_this(), std::move(conn));
    }
  }
  KUV_TRY(auto conn, Connection::Open(options_, gate_));
  return Lease(shared_from_this(), std::move(conn));
}

std::size_t Database::idle_connections() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

void Database::Release(std::unique_ptr<Connection> conn) {
  // A connection left inside a transaction would hold its locks for the next borrower.
  if (conn->InTransaction()) {
    (void)conn->Script("ROLLBACK");
    // Still inside a transaction after the rollback: destroyed here, not pooled.
    if (conn->InTransaction()) return;
  }
  conn->LeaveGateIfUnlocked();
  std::lock_guard lock(mu_);
  idle_.push_back(std::move(conn));
}

}  // namespace platform::db
