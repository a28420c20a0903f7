#pragma once
// A unit of work on one connection: rolled back unless committed. Inside another transaction it
// becomes a savepoint, so a failed inner unit leaves nothing while the outer one goes on.
#include "platform/core/result.hpp"

namespace platform::db {

class Connection;

enum class TxMode {
  kDeferred,   // plain BEGIN: locks are taken as statements need them
  kImmediate,  // BEGIN IMMEDIATE: the write lock first, so a read-then-write unit cannot lose it
};

class [[nodiscard]] Transaction {
 public:
  [[nodiscard]] static Result<Transaction> Begin(Connection& conn, TxMode mode = TxMode::kDeferred);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  [[nodiscard]] Result<void> Commit();
  void Rollback();
  [[nodiscard]] bool nested() const { return nested_; }

 private:
  Transaction(Connection& conn, bool nested) : conn_(&conn), nested_(nested) {}
  Connection* conn_;
  bool nested_;
};

}  // namespace platform::db
