#pragma once
// A record's description (its table, columns, decoder and encoder, the times the store sets, its
// associations) and the rules that serve every record from it: insert, save, find by key, first match,
// list, delete, join-row upkeep and the loading of named associations, one read per association and level.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "models/store_internal.hpp"

namespace models::internal {

// Fills a new record from column `first` on, in place: records are large, and a temporary would be
// moved once more.
template <class T>
using Decoder = void (*)(const Row& row, int first, T& record);

// The times the store sets: at an insert, those of `created` and `updated` that are unset, all to one
// instant; at a save, `updated`.
template <class T>
struct Times {
  std::array<StoredTime T::*, 2> created{};  // creation, and a message's sending
  StoredTime T::*updated = nullptr;
};

// The association names of a record that has none.
enum class NoAssoc {};

// The statement texts of one table, made once from its name, alias and columns: the key id, then the
// columns named, in that order. The selects name them under the alias; the writes leave the key out.
struct TableSql {
  TableSql(std::string_view table, std::string_view alias, std::initializer_list<std::string_view> columns);

  // The related rows of many owners: by a column of this table that holds the owner's key, or through
  // a join table; the owner's key comes first.
  [[nodiscard]] std::string ByColumnPrefix(std::string_view column) const;
  [[nodiscard]] std::string ByJoinPrefix(const JoinTable& join) const;

  std::string table;
  std::string alias;
  std::string columns;  // "u.id, u.email, ..."
  std::string list;     // every row
  std::string find;     // the row of one key
  std::string insert;
  std::string update;  // the columns, then the key
  std::string remove;  // by key
  KeyListSql by_key;   // the rows of many keys
};

template <class T, class E>
class Association {
 public:
  Association() = default;
  Association(const Association&) = delete;
  Association& operator=(const Association&) = delete;
  virtual ~Association() = default;

  // Fills the association into every record when `load` names it.
  [[nodiscard]] virtual Result<void> Load(Connection& conn, std::span<T* const> records,
                                          Assocs<E> load) const = 0;
  // The join rows of a many-to-many list: those of a new record, and those of a save that replaces them.
  [[nodiscard]] virtual bool HasRows() const { return false; }
  [[nodiscard]] virtual Result<void> InsertRows(Connection& /*conn*/, Key /*owner*/,
                                                const T& /*record*/) const {
    return Ok();
  }
  [[nodiscard]] virtual Result<void> ReplaceRows(Connection& /*conn*/, const T& /*record*/) const {
    return Ok();
  }
};

template <class T, class E>
using AssociationPtr = std::unique_ptr<const Association<T, E>>;

// One record's table, made from its description: the table's name and alias, the columns after the key,
// the decoder, the encoder (encode(record, bind) calls bind with the values of those columns in their
// order: the binding of an insert, and of a save, which adds the key), the times the store sets, and the
// associations.
template <class T, class E = NoAssoc>
class Table {
 public:
  template <class Encode, class... A>
  Table(std::string_view table, std::string_view alias, std::initializer_list<std::string_view> columns,
        Decoder<T> decode, Encode /*encode*/, Times<T> times, A... associations)
      : sql_(table, alias, columns), decode_(decode), write_(&Write<Encode>), times_(times) {
    associations_.reserve(sizeof...(A));
    (associations_.push_back(std::move(associations)), ...);
    for (const auto& association : associations_) joins_ = joins_ || association->HasRows();
  }

  [[nodiscard]] const TableSql& sql() const { return sql_; }
  [[nodiscard]] Decoder<T> decode() const { return decode_; }

  // One new row from every column, and the join rows of the record's lists with it as one unit; the
  // record gets its key and its times.
  [[nodiscard]] Result<void> Insert(Connection& conn, T& record) const {
    Stamp stamp(times_, record, true);
    Key id = 0;
    auto write = [&]() -> Result<void> {
      auto ins = write_(conn, sql_.insert, record, false);
      if (!ins.ok()) return ins.error();
      id = static_cast<Key>(ins->last_id);
      return InsertJoinRows(conn, id, record);
    };
    // One statement is a transaction of its own.
    auto r = joins_ ? WriteUnit(conn, write) : write();
    if (!r.ok()) {
      stamp.Undo();
      return r;
    }
    record.id = id;
    return Ok();
  }

  // Rewrites every column of the record's row and sets its update time; with kReplace its join rows
  // become the keys of its lists, in the same unit. A row that is gone is "record not found", not a
  // silent success.
  [[nodiscard]] Result<void> Save(Connection& conn, T& record, Relation relation = Relation::kKeep) const {
    Stamp stamp(times_, record, false);
    auto write = [&]() -> Result<void> {
      auto r = write_(conn, sql_.update, record, true);
      if (!r.ok()) return r.error();
      if (r->rows == 0) return NotFound(conn, sql_.update);
      return Ok();
    };
    auto r = relation == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
      KUV_TRY(write());
      return ReplaceJoinRows(conn, record);
    });
    if (!r.ok()) stamp.Undo();
    return r;
  }

  // A read with associations runs in one read transaction: every level sees the same snapshot, and the
  // file's read lock is taken once instead of once per statement.
  template <class F>
  static auto OneRead(Connection& conn, Assocs<E> load, F&& read) -> std::invoke_result_t<F&> {
    if (load.empty() || conn.InTransaction()) return read();
    auto tx = platform::db::Transaction::Begin(conn);
    if (!tx.ok()) return tx.error();
    auto r = read();
    if (!r.ok()) return r;  // the read-only transaction rolls back as it goes
    KUV_TRY(tx->Commit());
    return r;
  }

  // The first row of the read, with the named associations; "record not found" (and a warning) when
  // there is none.
  template <class... Args>
  [[nodiscard]] Result<T> First(Connection& conn, Assocs<E> load, std::string_view sql,
                                const Args&... args) const {
    return OneRead(conn, load, [&]() -> Result<T> {
      std::optional<T> found;
      KUV_TRY(conn.Query(
          sql, [&](const Row& row) { decode_(row, 0, found.emplace()); }, args...));
      if (!found.has_value()) return NotFound(conn, sql);
      T* one[] = {&*found};
      KUV_TRY(Load(conn, one, load));
      return std::move(*found);
    });
  }

  // Key 0 names no row: it is not asked for, and misses as any other key.
  [[nodiscard]] Result<T> Find(Connection& conn, Key id, Assocs<E> load) const {
    if (id == 0) return NotFound(conn, sql_.find);
    return First(conn, load, sql_.find, id);
  }

  // Every row, each decoded where it stays: the list is sized from the last run of the same read, so
  // that large records are not moved as it grows.
  [[nodiscard]] Result<std::vector<T>> List(Connection& conn, Assocs<E> load) const {
    return OneRead(conn, load, [&]() -> Result<std::vector<T>> {
      std::vector<T> rows;
      rows.reserve(conn.LastRowCount(sql_.list));
      KUV_TRY(conn.Query(sql_.list, [&](const Row& row) { decode_(row, 0, rows.emplace_back()); }));
      if (!load.empty()) KUV_TRY(Load(conn, Pointers(rows), load));
      return rows;
    });
  }

  // The rows removed.
  [[nodiscard]] Result<int> Delete(Connection& conn, Key id) const {
    auto r = conn.Exec(sql_.remove, id);
    if (!r.ok()) return r.error();
    return static_cast<int>(r->rows);
  }

  // The rows of keys (distinct, sorted), each decoded once and shared by the records that name it.
  [[nodiscard]] Result<SharedRows<T>> Fetch(Connection& conn, std::span<const Key> keys) const {
    SharedRows<T> out(keys);
    KUV_TRY(QueryByKeys(conn, sql_.by_key, keys, [&](const Row& row) {
      if (T* slot = out.Slot(ReadKey(row, 0))) decode_(row, 0, *slot);
    }));
    return out;
  }

  // Fills the named associations into records already read.
  [[nodiscard]] Result<void> Load(Connection& conn, std::span<T* const> records, Assocs<E> load) const {
    if (load.empty()) return Ok();
    for (const auto& association : associations_) KUV_TRY(association->Load(conn, records, load));
    return Ok();
  }

  [[nodiscard]] Result<void> InsertJoinRows(Connection& conn, Key owner, const T& record) const {
    for (const auto& association : associations_) KUV_TRY(association->InsertRows(conn, owner, record));
    return Ok();
  }
  [[nodiscard]] Result<void> ReplaceJoinRows(Connection& conn, const T& record) const {
    for (const auto& association : associations_) KUV_TRY(association->ReplaceRows(conn, record));
    return Ok();
  }

 private:
  using WriteFn = Result<platform::db::Changes> (*)(Connection& conn, std::string_view sql, const T& record,
                                                    bool key);

  template <class Encode>
  static Result<platform::db::Changes> Write(Connection& conn, std::string_view sql, const T& record,
                                             bool key) {
    return Encode{}(record, [&](const auto&... values) {
      return key ? conn.Exec(sql, values..., record.id) : conn.Exec(sql, values...);
    });
  }

  // Sets the times of a write in the record, and gives back what they were when the write fails.
  class Stamp {
   public:
    Stamp(const Times<T>& times, T& record, bool insert) : record_(record) {
      if (times.updated == nullptr) return;
      const StoredTime now = Time::Now();
      auto set = [&](StoredTime T::*member) {
        members_[count_] = member;
        before_[count_++] = std::exchange(record.*member, now);
      };
      if (!insert) {
        set(times.updated);
        return;
      }
      for (StoredTime T::*member : times.created) {
        if (member != nullptr && (record.*member).IsZero()) set(member);
      }
      if ((record.*times.updated).IsZero()) set(times.updated);
    }
    void Undo() {
      for (std::size_t i = 0; i < count_; ++i) record_.*members_[i] = std::move(before_[i]);
    }

   private:
    T& record_;
    std::array<StoredTime T::*, 3> members_{};
    std::array<StoredTime, 3> before_{};
    std::size_t count_ = 0;
  };

  static Error NotFound(const Connection& conn, std::string_view sql) {
    conn.Warn(sql, kNotFound);
    return Error(std::string(kNotFound));
  }

  TableSql sql_;
  Decoder<T> decode_;
  WriteFn write_;
  Times<T> times_;
  std::vector<AssociationPtr<T, E>> associations_;
  bool joins_ = false;  // some association has join rows
};

// The accessors of the tables that other records' associations name. A to-one association looks its
// table up when it loads, so that tables may name each other (a task its service, a service its tasks);
// a to-many one makes its text from its table when it is made, so two tables must not name each other
// to-many.
const Table<User, UserAssoc>& Users();
const Table<Role, RoleAssoc>& Roles();
const Table<Permission>& Permissions();
const Table<Service, ServiceAssoc>& Services();
const Table<Task, TaskAssoc>& Tasks();
const Table<TaskStatus, TaskStatusAssoc>& TaskStatuses();

// One to-one association: the record's key member (Key, or std::optional<Key>) and where the related
// record goes (Shared<U>, or std::shared_ptr<const U> for an optional one).
template <class T, class E, class K, class D>
struct Link {
  E name;
  K T::*key;
  D T::*to;
};
template <class T, class E, class K, class D>
Link(E, K T::*, D T::*) -> Link<T, E, K, D>;

// To-one associations into one table: those that a load names share one read.
template <class T, class E, class U, class UE, class... L>
class ToOneAssociation final : public Association<T, E> {
 public:
  ToOneAssociation(const Table<U, UE>& (*table)(), L... links) : table_(table), links_(links...) {}

  Result<void> Load(Connection& conn, std::span<T* const> records, Assocs<E> load) const override {
    return std::apply(
        [&](const L&... link) { return LoadNamed(conn, records, {load.Has(link.name)...}, link...); },
        links_);
  }

 private:
  static void AddKey(Key key, std::vector<Key>& keys) {
    if (key != 0) keys.push_back(key);
  }
  static void AddKey(const std::optional<Key>& key, std::vector<Key>& keys) {
    if (key.has_value()) AddKey(*key, keys);
  }

  Result<void> LoadNamed(Connection& conn, std::span<T* const> records,
                         const std::array<bool, sizeof...(L)>& named, const L&... link) const {
    std::size_t count = 0;
    for (bool n : named) count += n ? 1 : 0;
    if (count == 0) return Ok();
    std::vector<Key> keys;
    keys.reserve(records.size() * count);
    for (const T* record : records) {
      std::size_t i = 0;
      ((named[i++] ? AddKey(record->*link.key, keys) : void()), ...);
    }
    SortDistinct(keys);
    auto rows = table_().Fetch(conn, keys);
    if (!rows.ok()) return rows.error();
    for (T* record : records) {
      std::size_t i = 0;
      ((named[i++] ? rows->Give(record->*link.key, record->*link.to) : void()), ...);
    }
    return Ok();
  }

  const Table<U, UE>& (*table_)();
  std::tuple<L...> links_;
};

template <class U, class UE, class T, class E, class K, class D, class... L>
AssociationPtr<T, E> ToOne(const Table<U, UE>& (*table)(), Link<T, E, K, D> first, L... rest) {
  return std::make_unique<ToOneAssociation<T, E, U, UE, Link<T, E, K, D>, L...>>(table, first, rest...);
}

// The related rows whose column holds the record's key (a status's tasks by tasks.status_id).
template <class T, class E, class U, class UE>
class ToManyAssociation final : public Association<T, E> {
 public:
  ToManyAssociation(E name, const Table<U, UE>& table, std::string_view column, std::vector<U> T::*list)
      : name_(name), table_(table), sql_(table.sql().ByColumnPrefix(column)), list_(list) {}

  Result<void> Load(Connection& conn, std::span<T* const> records, Assocs<E> load) const override {
    if (!load.Has(name_)) return Ok();
    std::vector<Key> keys = DistinctKeys(records, [](const T* r) { return std::optional<Key>(r->id); });
    Related<std::vector<U>> lists;
    if (keys.size() == 1) {
      // One owner, the usual lookup: its list is sized like the last read of the same text.
      std::size_t placeholders = 0;
      lists.Slot(keys[0]).reserve(conn.LastRowCount(sql_.Text(1, placeholders)));
    }
    KUV_TRY(FetchGrouped(conn, sql_, keys, lists, table_.decode()));
    for (T* record : records) lists.Give(record->id, record->*list_);
    return Ok();
  }

 private:
  E name_;
  const Table<U, UE>& table_;
  KeyListSql sql_;
  std::vector<U> T::*list_;
};

template <class T, class E, class U, class UE>
AssociationPtr<T, E> ToMany(E name, const Table<U, UE>& table, std::string_view column,
                            std::vector<U> T::*list) {
  return std::make_unique<ToManyAssociation<T, E, U, UE>>(name, table, column, list);
}

// The related rows named by join rows; a join row whose related row is gone is passed over. A second
// name may load the next level too ("Roles.Permissions").
template <class T, class E, class U, class UE>
class JoinedAssociation final : public Association<T, E> {
 public:
  struct Deeper {
    E name;
    Assocs<UE> load;
  };

  JoinedAssociation(E name, const Table<U, UE>& table, const JoinTable& join, std::vector<U> T::*list,
                    std::optional<Deeper> deeper)
      : name_(name),
        table_(table),
        sql_(table.sql().ByJoinPrefix(join)),
        rows_(join),
        list_(list),
        deeper_(deeper) {}

  Result<void> Load(Connection& conn, std::span<T* const> records, Assocs<E> load) const override {
    const bool deeper = deeper_.has_value() && load.Has(deeper_->name);
    if (!load.Has(name_) && !deeper) return Ok();
    std::vector<Key> keys = DistinctKeys(records, [](const T* r) { return std::optional<Key>(r->id); });
    Related<std::vector<U>> lists;
    KUV_TRY(FetchGrouped(conn, sql_, keys, lists, table_.decode()));
    for (T* record : records) lists.Give(record->id, record->*list_);
    if (!deeper) return Ok();
    // Pointers only once every list is in place.
    std::vector<U*> all;
    for (T* record : records) {
      for (U& related : record->*list_) all.push_back(&related);
    }
    return table_.Load(conn, all, deeper_->load);
  }

  bool HasRows() const override { return true; }
  Result<void> InsertRows(Connection& conn, Key owner, const T& record) const override {
    return internal::InsertJoinRows(conn, rows_, owner, KeysOf(record.*list_));
  }
  Result<void> ReplaceRows(Connection& conn, const T& record) const override {
    return internal::ReplaceJoinRows(conn, rows_, record.id, KeysOf(record.*list_));
  }

 private:
  E name_;
  const Table<U, UE>& table_;
  KeyListSql sql_;
  JoinSql rows_;
  std::vector<U> T::*list_;
  std::optional<Deeper> deeper_;
};

template <class T, class E, class U, class UE>
AssociationPtr<T, E> Joined(E name, const Table<U, UE>& table, const JoinTable& join,
                            std::vector<U> T::*list) {
  return std::make_unique<JoinedAssociation<T, E, U, UE>>(name, table, join, list, std::nullopt);
}
// `deeper` loads the association and then `next` on every related record.
template <class T, class E, class U, class UE>
AssociationPtr<T, E> Joined(E name, const Table<U, UE>& table, const JoinTable& join, std::vector<U> T::*list,
                            E deeper, Assocs<UE> next) {
  using A = JoinedAssociation<T, E, U, UE>;
  return std::make_unique<A>(name, table, join, list, typename A::Deeper{deeper, next});
}

}  // namespace models::internal
