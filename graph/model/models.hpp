#pragma once
// The API records: what operations return and clients see. Identifiers are decimal text and times
// are text. Records are read-only once made; the one handed around is shared as pointer-to-const.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct Permission {
  std::string id;
  std::string code;
  std::string description;
};

struct Role {
  std::string id;
  std::string name;
  std::string description;
  std::vector<Permission> permissions;
};

// Carries no password in any form.
struct User {
  std::string id;
  std::string email;
  std::vector<Role> roles;
  std::string created_at;
  std::string updated_at;
};

struct Task;

struct TaskStatus {
  std::string id;
  std::string code;
  std::string label;
  std::vector<Task> tasks;
  std::string created_at;
  std::string updated_at;
};

struct Task {
  std::string id;
  std::string title;
  std::string content;
  std::string created_by_id;
  User created_by;
  std::string updated_by_id;
  User updated_by;
  std::optional<std::string> assignee_id;
  std::optional<User> assignee;
  std::optional<std::string> status_id;
  std::optional<TaskStatus> status;
  std::optional<std::string> due_date;  // RFC 3339
  std::string priority;
  std::string created_at;
  std::string updated_at;
};

struct Service {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string created_by_id;
  User created_by;
  std::vector<User> participants;
  std::vector<Task> tasks;
  std::string created_at;
  std::string updated_at;
};

struct Note {
  std::string id;
  std::string title;
  std::string content;
  std::string user_id;
  std::optional<User> user;  // absent unless loaded
  std::string service_id;
  std::optional<Service> service;  // absent unless loaded
  std::string created_at;
  std::string updated_at;
};

struct Message {
  std::string id;
  std::string sender_id;
  User sender;
  std::string content;
  std::string sent_at;
  std::vector<std::string> receivers;
  std::vector<User> receiver_objects;
  std::string created_at;
  std::string updated_at;
};

struct AuthPayload {
  std::string token;
  User user;
};

using PermissionPtr = std::shared_ptr<const Permission>;
using RolePtr = std::shared_ptr<const Role>;
using UserPtr = std::shared_ptr<const User>;
using TaskStatusPtr = std::shared_ptr<const TaskStatus>;
using TaskPtr = std::shared_ptr<const Task>;
using ServicePtr = std::shared_ptr<const Service>;
using NotePtr = std::shared_ptr<const Note>;
using MessagePtr = std::shared_ptr<const Message>;
using AuthPayloadPtr = std::shared_ptr<const AuthPayload>;

}  // namespace model
