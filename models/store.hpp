#pragma once
// The store's rules over the eight records: insert, save, relation replacement, delete, lookups,
// listings and the loading of named associations (one read per association and level, whatever the
// number of records read). Each write is one transaction of its own, or a savepoint inside Transact.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "models/records.hpp"
#include "platform/core/result.hpp"
#include "platform/db/transaction.hpp"

namespace platform::db {
class Connection;
class Database;
}  // namespace platform::db

namespace models {

using platform::Result;

// Associations by their record's names; a dotted name loads the next level too.
enum class UserAssoc { Roles, RolesPermissions /* "Roles.Permissions" */ };
enum class RoleAssoc { Permissions };
enum class ServiceAssoc { CreatedBy, Participants, Tasks };
enum class TaskAssoc { CreatedBy, UpdatedBy, Assignee, Status, Service };
enum class TaskStatusAssoc { Tasks };
enum class MessageAssoc { Sender, Receivers };
enum class NoteAssoc { User, Service };

template <class E>
class Assocs {
 public:
  constexpr Assocs() = default;
  constexpr Assocs(std::initializer_list<E> list) {  // NOLINT: braces at the call site read as a set
    for (E e : list) bits_ |= Bit(e);
  }
  [[nodiscard]] constexpr bool Has(E e) const { return (bits_ & Bit(e)) != 0; }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }

 private:
  static constexpr std::uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
  std::uint32_t bits_ = 0;
};

// What a save does with the record's many-to-many list (roles, permissions, participants, receivers).
enum class Relation {
  kKeep,     // join rows stay as stored
  kReplace,  // join rows become exactly the distinct keys of the list the record holds
};

class Store {
 public:
  explicit Store(std::shared_ptr<platform::db::Database> db);

  // Creates missing tables, columns and indexes; a file this server made is left unchanged.
  [[nodiscard]] Result<void> Migrate() const;

  // Runs fn(Store&) on one connection inside one transaction; the store it is given runs every rule
  // there. Commits when fn's result is ok, else rolls back. Nested calls become savepoints.
  template <class F>
  auto Transact(platform::db::TxMode mode, F&& fn) const -> std::invoke_result_t<F&, Store&>;

  // Inserts set unset creation and update times (and a message's sending time) to one instant and
  // write the join rows of the record's many-to-many list; the record gets its key. Saves rewrite
  // every column from the record and set its update time; a row that is gone is "record not found".
  // Lookups of a missing key (0 included) give "record not found"; deletes give the rows removed.
  [[nodiscard]] Result<void> InsertUser(User& user) const;
  [[nodiscard]] Result<void> SaveUser(User& user, Relation roles = Relation::kKeep) const;
  [[nodiscard]] Result<int> DeleteUser(Key id) const;
  [[nodiscard]] Result<User> FindUser(Key id, Assocs<UserAssoc> load = {}) const;
  // Whether the key names a stored user: one point read, no column decoded; a miss warns as FindUser's.
  [[nodiscard]] Result<bool> UserExists(Key id) const;
  [[nodiscard]] Result<User> FindUserByEmail(std::string_view email, Assocs<UserAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<User>> ListUsers(Assocs<UserAssoc> load = {}) const;

  [[nodiscard]] Result<void> InsertRole(Role& role) const;
  [[nodiscard]] Result<void> SaveRole(Role& role, Relation permissions = Relation::kKeep) const;
  [[nodiscard]] Result<int> DeleteRole(Key id) const;
  [[nodiscard]] Result<Role> FindRole(Key id, Assocs<RoleAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<Role>> ListRoles(Assocs<RoleAssoc> load = {}) const;

  [[nodiscard]] Result<void> InsertPermission(Permission& permission) const;
  [[nodiscard]] Result<void> SavePermission(Permission& permission) const;
  [[nodiscard]] Result<int> DeletePermission(Key id) const;
  [[nodiscard]] Result<Permission> FindPermission(Key id) const;
  [[nodiscard]] Result<std::vector<Permission>> ListPermissions() const;

  [[nodiscard]] Result<void> InsertService(Service& service) const;
  [[nodiscard]] Result<void> SaveService(Service& service, Relation participants = Relation::kKeep) const;
  [[nodiscard]] Result<int> DeleteService(Key id) const;
  [[nodiscard]] Result<Service> FindService(Key id, Assocs<ServiceAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<Service>> ListServices(Assocs<ServiceAssoc> load = {}) const;

  [[nodiscard]] Result<void> InsertTask(Task& task) const;
  [[nodiscard]] Result<void> SaveTask(Task& task) const;
  [[nodiscard]] Result<int> DeleteTask(Key id) const;
  [[nodiscard]] Result<Task> FindTask(Key id, Assocs<TaskAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<Task>> ListTasks(Assocs<TaskAssoc> load = {}) const;

  [[nodiscard]] Result<void> InsertTaskStatus(TaskStatus& status) const;
  [[nodiscard]] Result<void> SaveTaskStatus(TaskStatus& status) const;
  [[nodiscard]] Result<int> DeleteTaskStatus(Key id) const;
  [[nodiscard]] Result<TaskStatus> FindTaskStatus(Key id, Assocs<TaskStatusAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<TaskStatus>> ListTaskStatuses(Assocs<TaskStatusAssoc> load = {}) const;

  [[nodiscard]] Result<void> InsertMessage(Message& message) const;
  [[nodiscard]] Result<void> SaveMessage(Message& message, Relation receivers = Relation::kKeep) const;
  [[nodiscard]] Result<int> DeleteMessage(Key id) const;
  [[nodiscard]] Result<Message> FindMessage(Key id, Assocs<MessageAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<Message>> ListMessages(Assocs<MessageAssoc> load = {}) const;

  [[nodiscard]] Result<void> InsertNote(Note& note) const;
  [[nodiscard]] Result<void> SaveNote(Note& note) const;
  [[nodiscard]] Result<int> DeleteNote(Key id) const;
  [[nodiscard]] Result<Note> FindNote(Key id, Assocs<NoteAssoc> load = {}) const;
  [[nodiscard]] Result<std::vector<Note>> ListNotes(Assocs<NoteAssoc> load = {}) const;

  [[nodiscard]] const std::shared_ptr<platform::db::Database>& database() const { return db_; }

 private:
  class Use;
  Store(std::shared_ptr<platform::db::Database> db, platform::db::Connection* bound)
      : db_(std::move(db)), bound_(bound) {}
  // The bound connection, or one borrowed for the call.
  [[nodiscard]] Result<Use> Acquire() const;
  [[nodiscard]] Result<void> RunTransaction(platform::db::TxMode mode, Result<void> (*fn)(void*, Store&),
                                            void* arg) const;

  std::shared_ptr<platform::db::Database> db_;
  platform::db::Connection* bound_ = nullptr;
};

template <class F>
auto Store::Transact(platform::db::TxMode mode, F&& fn) const -> std::invoke_result_t<F&, Store&> {
  using R = std::invoke_result_t<F&, Store&>;
  struct State {
    F& fn;
    std::optional<R> result;
  } state{fn, std::nullopt};
  auto ran = RunTransaction(
      mode,
      [](void* arg, Store& store) -> Result<void> {
        auto& s = *static_cast<State*>(arg);
        s.result.emplace(s.fn(store));
        if (!s.result->ok()) return s.result->error();
        return platform::Ok();
      },
      &state);
  if (state.result.has_value() && !state.result->ok()) return std::move(*state.result);
  if (!ran.ok()) return R(ran.error());
  return std::move(*state.result);
}

}  // namespace models
