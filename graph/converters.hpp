#pragma once
// Stored records to API records. A converter converts exactly the associations its caller loaded
// and never reads the database; nothing in its result refers back to the stored record. Within one
// call a related record is converted once and shared by every record that names it.
#include <vector>

#include "graph/model/models.hpp"
#include "models/records.hpp"

namespace graph {

// A user that was not loaded (all zero) converts to the empty user: id "0", zero times.
[[nodiscard]] model::UserPtr convertUser(const models::User& user);
[[nodiscard]] std::vector<model::UserPtr> convertUsers(const std::vector<models::User>& users);

// user and service only when loaded (non-zero id).
[[nodiscard]] model::NotePtr convertNote(const models::Note& note);
[[nodiscard]] std::vector<model::NotePtr> convertNotes(const std::vector<models::Note>& notes);

[[nodiscard]] model::RolePtr convertRole(const models::Role& role);
[[nodiscard]] std::vector<model::RolePtr> convertRoles(const std::vector<models::Role>& roles);

[[nodiscard]] std::vector<model::PermissionPtr> convertPermissions(
    const std::vector<models::Permission>& permissions);

// description absent when empty; createdBy always present.
[[nodiscard]] model::ServicePtr convertService(const models::Service& service);
[[nodiscard]] std::vector<model::ServicePtr> convertServices(const std::vector<models::Service>& services);

[[nodiscard]] model::TaskStatusPtr convertTaskStatus(const models::TaskStatus& status);
[[nodiscard]] std::vector<model::TaskStatusPtr> convertTaskStatuses(
    const std::vector<models::TaskStatus>& statuses);

// assigneeId/assignee need both the stored key and the loaded association; statusId/status follow
// the loaded status; dueDate is RFC 3339 text.
[[nodiscard]] model::TaskPtr convertTask(const models::Task& task);
[[nodiscard]] std::vector<model::TaskPtr> convertTasks(const std::vector<models::Task>& tasks);

// receivers and receiverObjects come from the loaded receiver users.
[[nodiscard]] model::MessagePtr convertMessage(const models::Message& message);
[[nodiscard]] std::vector<model::MessagePtr> convertMessages(const std::vector<models::Message>& messages);

}  // namespace graph
