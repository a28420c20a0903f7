#pragma once
// The input records of the create and update mutations, fields in the schema's order. An optional
// field is absent or present; present empty text counts as present. Lists keep the order sent.
#include <optional>
#include <string>
#include <vector>

namespace model {

struct NewUser {
  std::string email;
  std::string password;
  std::vector<std::string> roles;
};

struct UpdateUserInput {
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::vector<std::string> roles;  // empty: keep the roles
};

struct NewRole {
  std::string name;
  std::string description;
  std::vector<std::string> permissions;
};

struct UpdateRoleInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::vector<std::string> permissions;  // empty: keep the permissions
};

struct NewPermission {
  std::string code;
  std::string description;
};

struct UpdatePermissionInput {
  std::optional<std::string> code;
  std::optional<std::string> description;
};

struct NewNote {
  std::string title;
  std::string content;
  std::string user_id;
  std::string service_id;
};

struct UpdateNoteInput {
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::string> user_id;
  std::optional<std::string> service_id;
};

struct NewService {
  std::string name;
  std::optional<std::string> description;
  std::string created_by_id;
  std::vector<std::string> participants;
};

struct UpdateServiceInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> created_by_id;  // carried, never read
  std::vector<std::string> participants;     // empty: keep the participants
};

struct NewTask {
  std::string title;
  std::string content;
  std::string created_by_id;
  std::optional<std::string> assignee_id;
  std::optional<std::string> status_id;
  std::optional<std::string> due_date;  // RFC 3339
  std::string priority;
};

// Present empty assignee_id, status_id or due_date clears the value.
struct UpdateTaskInput {
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::string> created_by_id;  // carried, never read
  std::optional<std::string> assignee_id;
  std::optional<std::string> status_id;
  std::optional<std::string> due_date;
  std::optional<std::string> priority;
};

struct NewTaskStatus {
  std::string code;
  std::string label;
};

struct UpdateTaskStatusInput {
  std::optional<std::string> code;
  std::optional<std::string> label;
};

struct NewMessage {
  std::string content;
  std::vector<std::string> receivers;
};

struct UpdateMessageInput {
  std::optional<std::string> content;
  std::vector<std::string> receivers;  // an absent or null list arrives empty
};

}  // namespace model
