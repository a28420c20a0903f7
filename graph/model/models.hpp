#pragma once
// The API records: what operations return and clients see. Identifiers are decimal text; times are
// kept as the stored instants and shown as timestamp text. Records are read-only once made; the one
// handed around is shared as pointer-to-const. A related record is borrowed: one conversion makes it
// once for all the records that name it and keeps it as long as any record it handed out lives, so a
// copy of a record needs the pointer it was copied from kept as long.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/time_text.hpp"
#include "platform/core/time.hpp"
#include "platform/core/time_format.hpp"

namespace model {

// A time as the stored record holds it, whose text ("2006-01-02 15:04:05.123 -0700 MST") is written
// only when it is asked for: most reads of a record never show its times, and the texts are too long
// to be kept inline. The default is the zero time.
class Timestamp {
 public:
  Timestamp() = default;
  explicit Timestamp(const models::StoredTime& time) : time_(time) {}
  // Into a record made empty: no timestamp is built aside.
  Timestamp& operator=(const models::StoredTime& time) {
    time_ = time;
    return *this;
  }

  [[nodiscard]] std::string Text() const { return platform::FormatTimestamp(time_.Get()); }

  friend bool operator==(const Timestamp&, const Timestamp&) = default;

 private:
  models::StoredTime time_;
};

struct Permission;
struct Role;
struct User;
struct TaskStatus;
struct Task;
struct Service;
struct Note;
struct Message;
struct AuthPayload;

using PermissionPtr = std::shared_ptr<const Permission>;
using RolePtr = std::shared_ptr<const Role>;
using UserPtr = std::shared_ptr<const User>;
using TaskStatusPtr = std::shared_ptr<const TaskStatus>;
using TaskPtr = std::shared_ptr<const Task>;
using ServicePtr = std::shared_ptr<const Service>;
using NotePtr = std::shared_ptr<const Note>;
using MessagePtr = std::shared_ptr<const Message>;
using AuthPayloadPtr = std::shared_ptr<const AuthPayload>;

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
  Timestamp created_at;
  Timestamp updated_at;
};

struct TaskStatus {
  std::string id;
  std::string code;
  std::string label;
  std::vector<Task> tasks;
  Timestamp created_at;
  Timestamp updated_at;
};

struct Task {
  std::string id;
  std::string title;
  std::string content;
  std::string created_by_id;
  const User* created_by = nullptr;  // the empty user when not loaded
  std::string updated_by_id;
  const User* updated_by = nullptr;  // the empty user when not loaded
  std::optional<std::string> assignee_id;
  const User* assignee = nullptr;  // none unless loaded
  std::optional<std::string> status_id;
  const TaskStatus* status = nullptr;   // none unless loaded
  std::optional<std::string> due_date;  // RFC 3339
  std::string priority;
  Timestamp created_at;
  Timestamp updated_at;
};

struct Service {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string created_by_id;
  const User* created_by = nullptr;  // the empty user when not loaded
  std::vector<User> participants;
  std::vector<Task> tasks;
  Timestamp created_at;
  Timestamp updated_at;
};

struct Note {
  std::string id;
  std::string title;
  std::string content;
  std::string user_id;
  const User* user = nullptr;  // none unless loaded
  std::string service_id;
  const Service* service = nullptr;  // none unless loaded
  Timestamp created_at;
  Timestamp updated_at;
};

struct Message {
  std::string id;
  std::string sender_id;
  const User* sender = nullptr;  // the empty user when not loaded
  std::string content;
  Timestamp sent_at;
  std::vector<std::string> receivers;
  std::vector<User> receiver_objects;
  Timestamp created_at;
  Timestamp updated_at;
};

struct AuthPayload {
  std::string token;
  UserPtr user;  // owned: made on its own, not by a conversion of related records
};

}  // namespace model
