#pragma once
// Stored records to API records. A converter converts exactly the associations its caller loaded
// and never reads the database; nothing in its result refers back to the stored record. Within one
// call a related record is converted once and shared by every record that names it. The stored records
// are taken by value and their texts moved into the result: hand over with std::move what is no longer
// needed.
#include <vector>

#include "graph/model/models.hpp"
#include "models/records.hpp"

namespace graph {

// A user that was not loaded (all zero) converts to the empty user: id "0", zero times.
[[nodiscard]] model::UserPtr convertUser(models::User user);
[[nodiscard]] std::vector<model::UserPtr> convertUsers(std::vector<models::User> users);

// user and service only when loaded (non-zero id).
[[nodiscard]] model::NotePtr convertNote(models::Note note);
[[nodiscard]] std::vector<model::NotePtr> convertNotes(std::vector<models::Note> notes);

[[nodiscard]] model::RolePtr convertRole(models::Role role);
[[nodiscard]] std::vector<model::RolePtr> convertRoles(std::vector<models::Role> roles);

[[nodiscard]] std::vector<model::PermissionPtr> convertPermissions(
    std::vector<models::Permission> permissions);

// description absent when empty; createdBy always present.
[[nodiscard]] model::ServicePtr convertService(models::Service service);
[[nodiscard]] std::vector<model::ServicePtr> convertServices(std::vector<models::Service> services);

[[nodiscard]] model::TaskStatusPtr convertTaskStatus(models::TaskStatus status);
[[nodiscard]] std::vector<model::TaskStatusPtr> convertTaskStatuses(std::vector<models::TaskStatus> statuses);

// assigneeId/assignee need both the stored key and the loaded association; statusId/status follow
// the loaded status; dueDate is RFC 3339 text.
[[nodiscard]] model::TaskPtr convertTask(models::Task task);
[[nodiscard]] std::vector<model::TaskPtr> convertTasks(std::vector<models::Task> tasks);

// receivers and receiverObjects come from the loaded receiver users.
[[nodiscard]] model::MessagePtr convertMessage(models::Message message);
[[nodiscard]] std::vector<model::MessagePtr> convertMessages(std::vector<models::Message> messages);

}  // namespace graph
