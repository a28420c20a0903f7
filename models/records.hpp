#pragma once
// The eight stored records. Plain data: associations are filled only when an operation loads them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/time_text.hpp"
#include "platform/core/time.hpp"

namespace models {

using Key = std::uint64_t;
using Time = platform::Time;

struct Task;

// The related record of a to-one association. A read gives every record that names one key the same
// record, read once and never changed afterwards. One that was not loaded, or whose key names no row,
// reads as the empty record (every field zero).
template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(std::shared_ptr<const T> record) : record_(std::move(record)) {}      // NOLINT: read by the store
  Shared(T record) : record_(std::make_shared<const T>(std::move(record))) {}  // NOLINT: made by the caller

  [[nodiscard]] const T& operator*() const { return record_ != nullptr ? *record_ : Empty(); }
  [[nodiscard]] const T* operator->() const { return &**this; }
  [[nodiscard]] const std::shared_ptr<const T>& shared() const { return record_; }

 private:
  static const T& Empty() {
    static const T empty{};
    return empty;
  }
  std::shared_ptr<const T> record_;
};

struct Permission {
  Key id = 0;
  std::string code;
  std::string description;
};

struct Role {
  Key id = 0;
  std::string name;
  std::string description;
  std::vector<Permission> permissions;
};

struct User {
  Key id = 0;
  std::string email;
  std::string password;  // bcrypt hash, never the password
  std::vector<Role> roles;
  StoredTime created_at;
  StoredTime updated_at;
};

struct TaskStatus {
  Key id = 0;
  std::string code;
  std::string label;
  std::vector<Task> tasks;
  StoredTime created_at;
  StoredTime updated_at;
};

struct Service {
  Key id = 0;
  std::string name;
  std::string description;
  Key created_by_id = 0;
  Shared<User> created_by;
  std::vector<User> participants;
  std::vector<Task> tasks;
  StoredTime created_at;
  StoredTime updated_at;
};

struct Task {
  Key id = 0;
  std::string title;
  std::string content;
  std::optional<Key> service_id;
  std::shared_ptr<const Service> service;  // none unless loaded and found
  Key created_by_id = 0;
  Shared<User> created_by;
  Key updated_by_id = 0;
  Shared<User> updated_by;
  std::optional<Key> assignee_id;
  std::shared_ptr<const User> assignee;  // none unless loaded and found
  Key status_id = 0;
  Shared<TaskStatus> status;
  std::optional<StoredTime> due_date;
  std::string priority;
  StoredTime created_at;
  StoredTime updated_at;
};

struct Message {
  Key id = 0;
  Key sender_id = 0;
  Shared<User> sender;
  std::string content;
  StoredTime sent_at;
  std::vector<User> receivers;
  StoredTime created_at;
  StoredTime updated_at;
};

struct Note {
  Key id = 0;
  std::string title;
  std::string content;
  Key user_id = 0;
  Shared<User> user;
  Key service_id = 0;
  Shared<Service> service;
  StoredTime created_at;
  StoredTime updated_at;
};

}  // namespace models
