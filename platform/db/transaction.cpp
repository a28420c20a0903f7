/*
 * Opens a BEGIN, or a savepoint when the connection is already in a transaction. A non-null conn_
 * marks the unit as open; Commit, Rollback and a move each clear it, so the destructor's Rollback
 * then does nothing.
 */
#include "platform/db/transaction.hpp"

#include "platform/db/connection.hpp"

namespace platform::db {

Result<Transaction> Transaction::Begin(Connection& conn, TxMode mode) {
  if (conn.InTransaction()) {
    KUV_TRY(conn.Exec("SAVEPOINT nested"));
    return Transaction(conn, true);
  }
  if (mode == TxMode::kImmediate) conn.EnterForTransaction();
  KUV_TRY(conn.Exec(mode == TxMode::kImmediate ? "BEGIN IMMEDIATE" : "BEGIN"));
  return Transaction(conn, false);
}

Transaction::Transaction(Transaction&& other) noexcept : conn_(other.conn_), nested_(other.nested_) {
  other.conn_ = nullptr;
}

Transaction::~Transaction() { Rollback(); }

Result<void> Transaction::Commit() {
  if (conn_ == nullptr) return Error("transaction already ended");
  auto r = conn_->Exec(nested_ ? "RELEASE nested" : "COMMIT");
  if (!r.ok()) {
    // A failed COMMIT or RELEASE leaves conn_ set, so Rollback can still end the unit.
    Rollback();
    return r.error();
  }
  conn_ = nullptr;
  return Ok();
}

void Transaction::Rollback() {
  if (conn_ == nullptr) return;
  Connection& conn = *conn_;
  conn_ = nullptr;
  if (nested_) {
    // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack; RELEASE removes it.
    if (conn.InTransaction() && conn.Exec("ROLLBACK TO nested").ok()) (void)conn.Exec("RELEASE nested");
    return;
  }
  // Some failures (a full disk, for one) end the whole transaction already.
  if (conn.InTransaction()) (void)conn.Exec("ROLLBACK");
  conn.LeaveGateIfUnlocked();
}

}  // namespace platform::db
