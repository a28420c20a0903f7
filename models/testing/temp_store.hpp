#pragma once
// For tests and benchmarks: a migrated store over a new file in a temporary directory that goes
// away with it, the store's warnings kept for inspection, and short ways to add records.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/store.hpp"
#include "platform/testing/temp_dir.hpp"

namespace models::testing {

class TempStore {
 public:
  // A setup failure is a fault of the test machine: it throws.
  TempStore();
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;
  ~TempStore();

  [[nodiscard]] const Store& store() const { return *store_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& dir() const { return dir_; }
  [[nodiscard]] std::vector<std::string> warnings() const;
  void ClearWarnings();

  // Each inserts one record through the store and returns it as inserted; a failure throws.
  User AddUser(std::string email, std::vector<Role> roles = {});
  Role AddRole(std::string name, std::vector<Permission> permissions = {});
  Permission AddPermission(std::string code);
  TaskStatus AddStatus(std::string code);
  Service AddService(std::string name, Key created_by, std::vector<User> participants = {});
  Task AddTask(std::string title, Key created_by, Key status = 0, std::optional<Key> assignee = std::nullopt);
  Message AddMessage(Key sender, std::string content, std::vector<User> receivers = {});
  Note AddNote(std::string title, Key user, Key service);

 private:
  struct Sink {
    mutable std::mutex mu;
    std::vector<std::string> lines;
  };
  platform::testing::TempDir dir_holder_{"kuv_store_"};  // outlives the store over its file
  std::string dir_;
  std::string path_;
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
  std::optional<Store> store_;
};

}  // namespace models::testing
