#pragma once
// The eight stored records. Plain data: associations are filled only when an operation loads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/time.hpp"

namespace models {

using Key = std::uint64_t;
using Time = platform::Time;

struct Task;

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
  Time created_at;
  Time updated_at;
};

struct TaskStatus {
  Key id = 0;
  std::string code;
  std::string label;
  std::vector<Task> tasks;
  Time created_at;
  Time updated_at;
};

struct Service {
  Key id = 0;
  std::string name;
  std::string description;
  Key created_by_id = 0;
  User created_by;
  std::vector<User> participants;
  std::vector<Task> tasks;
  Time created_at;
  Time updated_at;
};

struct Task {
  Key id = 0;
  std::string title;
  std::string content;
  std::optional<Key> service_id;
  std::optional<Service> service;
  Key created_by_id = 0;
  User created_by;
  Key updated_by_id = 0;
  User updated_by;
  std::optional<Key> assignee_id;
  std::optional<User> assignee;
  Key status_id = 0;
  TaskStatus status;
  std::optional<Time> due_date;
  std::string priority;
  Time created_at;
  Time updated_at;
};

struct Message {
  Key id = 0;
  Key sender_id = 0;
  User sender;
  std::string content;
  Time sent_at;
  std::vector<User> receivers;
  Time created_at;
  Time updated_at;
};

struct Note {
  Key id = 0;
  std::string title;
  std::string content;
  Key user_id = 0;
  User user;
  Key service_id = 0;
  Service service;
  Time created_at;
  Time updated_at;
};

}  // namespace models
