/*
 * Sets up a migrated database in a temporary directory and fills it with sample records through
 * the store's own inserts. The constructor opens the database, builds the store on it and
 * migrates, in that order, before a helper can insert. Each helper makes a record from a few
 * arguments and returns it as the insert left it. A failed open, migration or insert throws, so a
 * test does not go on with half its data. Warning lines gather in a sink that the database's
 * callback and the accessors share under one mutex.
 */
#include "models/testing/temp_store.hpp"

#include <stdexcept>

#include "platform/db/database.hpp"

namespace models::testing {
namespace {

void Check(const Result<void>& r, std::string_view what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.error().message);
}

}  // namespace

// Members are initialized in the order of their declaration, so dir_holder_ must be declared
// before dir_ and path_, which are made from it.
TempStore::TempStore() : dir_(dir_holder_.path().string()), path_(dir_holder_.File("kuv.db")) {
  platform::db::Options options;
  options.path = path_;
  // The callback holds its own copy of the sink pointer instead of `this`. Each line is copied
  // into a string, as the view need not outlive the call.
  options.warn = [sink = sink_](std::string_view line) {
    std::lock_guard lock(sink->mu);
    sink->lines.emplace_back(line);
  };
  auto db = platform::db::Database::Open(std::move(options));
  if (!db.ok()) throw std::runtime_error("open: " + db.error().message);
  store_.emplace(*db);
  Check(store_->Migrate(), "migrate");
}

TempStore::~TempStore() = default;

std::vector<std::string> TempStore::warnings() const {
  // The copy is made while the lock is held, so the caller can walk it while new lines arrive.
  std::lock_guard lock(sink_->mu);
  return sink_->lines;
}

void TempStore::ClearWarnings() {
  std::lock_guard lock(sink_->mu);
  sink_->lines.clear();
}

User TempStore::AddUser(std::string email, std::vector<Role> roles) {
  User user;
  user.email = std::move(email);
  user.password = "$2a$10$abcdefghijklmnopqrstuv0123456789012345678901234567890";
  user.roles = std::move(roles);
  Check(store_->InsertUser(user), "insert user");
  return user;
}

Role TempStore::AddRole(std::string name, std::vector<Permission> permissions) {
  Role role;
  role.name = std::move(name);
  role.permissions = std::move(permissions);
  Check(store_->InsertRole(role), "insert role");
  return role;
}

Permission TempStore::AddPermission(std::string code) {
  Permission permission;
  permission.code = std::move(code);
  Check(store_->InsertPermission(permission), "insert permission");
  return permission;
}

TaskStatus TempStore::AddStatus(std::string code) {
  TaskStatus status;
  // The label comes first because the next line moves `code` away: "open" gives "open label".
  status.label = code + " label";
  status.code = std::move(code);
  Check(store_->InsertTaskStatus(status), "insert task status");
  return status;
}

Service TempStore::AddService(std::string name, Key created_by, std::vector<User> participants) {
  Service service;
  service.name = std::move(name);
  service.created_by_id = created_by;
  service.participants = std::move(participants);
  Check(store_->InsertService(service), "insert service");
  return service;
}

Task TempStore::AddTask(std::string title, Key created_by, Key status, std::optional<Key> assignee) {
  Task task;
  task.title = std::move(title);
  // Uses task.title, since the parameter has just been moved from. The service, due date and
  // updater keep the values a new Task starts with.
  task.content = "content of " + task.title;
  task.created_by_id = created_by;
  task.status_id = status;
  task.assignee_id = assignee;
  task.priority = "normal";
  Check(store_->InsertTask(task), "insert task");
  return task;
}

Message TempStore::AddMessage(Key sender, std::string content, std::vector<User> receivers) {
  Message message;
  message.sender_id = sender;
  message.content = std::move(content);
  message.receivers = std::move(receivers);
  Check(store_->InsertMessage(message), "insert message");
  return message;
}

Note TempStore::AddNote(std::string title, Key user, Key service) {
  Note note;
  note.title = std::move(title);
  note.content = "content of " + note.title;
  note.user_id = user;
  note.service_id = service;
  Check(store_->InsertNote(note), "insert note");
  return note;
}

}  // namespace models::testing
