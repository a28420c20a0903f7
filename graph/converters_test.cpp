/*
 * Checks the conversion of stored records to API records: the tests build small stored records by
 * hand, pass them to a converter and compare fields, pointers or JSON text of the result. Two
 * helpers give a user and a task with no associations loaded, and a test loads just those it is
 * about. The converters take their arguments by value and named records are passed without
 * std::move, so a test can change a record and convert it again. Much of the checking concerns
 * keys whose association is not loaded, and which records of one call share one address.
 */
#include "graph/converters.hpp"

#include <gtest/gtest.h>

#include "graph/model/json.hpp"

namespace graph {
namespace {

// 2024-05-01 10:00:00 UTC.
constexpr std::int64_t kMay1 = 1714557600;

// A fixed offset of two hours and a fixed zone name keep the expected texts independent of the
// machine's time zone: 10:00 UTC reads as 12:00:00 +0200 CEST.
platform::Time Local(std::int64_t seconds, std::int32_t nanos = 0) {
  platform::Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset_seconds = 7200;
  t.zone = "CEST";
  return t;
}

// The email is made from the id, so a test can tell from the result which stored user was
// converted: id 3 gives "u3@x". The password is filled in so that a test can look for it in the
// JSON.
models::User StoredUser(models::Key id) {
  models::User u;
  u.id = id;
  u.email = "u" + std::to_string(id) + "@x";
  u.password = "$2a$10$abcdefghijklmnopqrstuuABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  u.created_at = Local(kMay1);
  u.updated_at = Local(kMay1);
  return u;
}

// The creator and updater have keys but no loaded records; assignee, status and due date are left
// unset.
models::Task BareTask() {
  models::Task t;
  t.id = 5;
  t.title = "t";
  t.created_by_id = 1;
  t.updated_by_id = 2;
  t.priority = "low";
  t.created_at = Local(kMay1);
  t.updated_at = Local(kMay1);
  return t;
}

TEST(Converters, EmptyUserForUnloadedAssociation) {
  const auto user = convertUser(models::User{});
  EXPECT_EQ(user->id, "0");
  EXPECT_EQ(user->email, "");
  EXPECT_TRUE(user->roles.empty());
  EXPECT_EQ(user->created_at.Text(), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(user->updated_at.Text(), "0001-01-01 00:00:00 +0000 UTC");
}

TEST(Converters, UserRolesWithoutPermissionsAndNoPassword) {
  models::User u = StoredUser(3);
  u.roles = {{4, "dev", "", {}}, {5, "ops", "runs things", {{9, "task:update", "may update"}}}};
  const std::string json = model::ToJson(*convertUser(u));
  // The whole text is compared, so the order of the keys counts and an extra key would fail. The
  // role without permissions must show an empty list, not null or a missing key.
  EXPECT_EQ(
      json,
      R"({"id":"3","email":"u3@x","roles":[{"id":"4","name":"dev","description":"","permissions":[]},)"
      R"({"id":"5","name":"ops","description":"runs things","permissions":[{"id":"9","code":"task:update",)"
      R"("description":"may update"}]}],"createdAt":"2024-05-01 12:00:00 +0200 CEST",)"
      R"("updatedAt":"2024-05-01 12:00:00 +0200 CEST"})");
  EXPECT_EQ(json.find("$2a$"), std::string::npos);
}

TEST(Converters, TaskAssociations) {
  models::Task full = BareTask();
  full.created_by = StoredUser(1);
  full.updated_by = StoredUser(2);
  full.assignee_id = 3;
  full.assignee = std::make_shared<const models::User>(StoredUser(3));
  full.status_id = 6;
  models::TaskStatus todo;
  todo.id = 6;
  todo.code = "todo";
  full.status = todo;

  models::Task key_only = BareTask();
  key_only.assignee_id = 3;
  key_only.status_id = 6;  // status not loaded

  models::Task association_only = BareTask();
  association_only.assignee = full.assignee;

  struct Case {
    const char* name;
    models::Task task;
    bool assignee;
    bool status;
  };
  const Case cases[] = {
      {"all loaded", full, true, true},
      {"keys without associations", key_only, false, false},
      {"assignee without key", association_only, false, false},
  };
  for (const auto& c : cases) {
    const auto t = convertTask(c.task);
    EXPECT_EQ(t->created_by_id, "1") << c.name;
    EXPECT_EQ(t->updated_by_id, "2") << c.name;
    EXPECT_EQ(t->assignee_id.has_value(), c.assignee) << c.name;
    EXPECT_EQ((t->assignee != nullptr), c.assignee) << c.name;
    EXPECT_EQ(t->status_id.has_value(), c.status) << c.name;
    EXPECT_EQ((t->status != nullptr), c.status) << c.name;
    const std::string json = model::ToJson(*t);
    // The search text has no closing quote, so it matches both "assigneeId" and "assignee". Its
    // first hit must be the id with the value 3; when no assignee is expected, neither key may
    // appear. The status check below works the same way.
    EXPECT_EQ(json.find("\"assignee"), c.assignee ? json.find("\"assigneeId\":\"3\"") : std::string::npos)
        << c.name;
    EXPECT_EQ(json.find("\"status"), c.status ? json.find("\"statusId\":\"6\"") : std::string::npos)
        << c.name;
  }

  const auto loaded = convertTask(full);
  EXPECT_EQ(loaded->created_by->email, "u1@x");
  EXPECT_EQ(loaded->updated_by->email, "u2@x");
  EXPECT_EQ(loaded->assignee->email, "u3@x");
  EXPECT_EQ(loaded->status->code, "todo");

  const auto bare = convertTask(key_only);
  // The task's creator key is 1, yet the record has id "0": an unloaded creator becomes the empty
  // user, not null and not a user built from the key.
  EXPECT_EQ(bare->created_by->id, "0");
  EXPECT_EQ(bare->updated_by->created_at.Text(), "0001-01-01 00:00:00 +0000 UTC");

  // statusId is the task's own key, shown once the status is loaded.
  models::Task mismatched = full;
  // The loaded status now has id 7 while the task's key stays 6, so taking the id from the wrong
  // place would give "7".
  todo.id = 7;
  mismatched.status = todo;
  EXPECT_EQ(convertTask(mismatched)->status_id, "6");
}

// A related record is converted once per call and shared by every record of the call that names it;
// another call makes records of its own.
TEST(Converters, RelatedRecordsConvertedOncePerCall) {
  const models::Shared<models::User> ann = StoredUser(1), bob = StoredUser(2);
  std::vector<models::Task> tasks(3, BareTask());
  tasks[0].created_by = ann;
  tasks[0].updated_by = ann;
  tasks[0].assignee_id = 1;
  // Sharing goes by the address of the stored record, so the assignee must be the very record ann
  // holds; an equal copy would be converted a second time.
  tasks[0].assignee = ann.shared();
  tasks[1].created_by = ann;  // updater not loaded
  tasks[2].created_by = bob;  // updater not loaded
  auto out = convertTasks(tasks);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]->created_by->email, "u1@x");
  EXPECT_EQ(out[0]->updated_by, out[0]->created_by);
  EXPECT_EQ(out[0]->assignee, out[0]->created_by);
  EXPECT_EQ(out[1]->created_by, out[0]->created_by);
  EXPECT_EQ(out[2]->created_by->email, "u2@x");
  EXPECT_EQ(out[1]->updated_by->id, "0");
  EXPECT_EQ(out[2]->updated_by, out[1]->updated_by);
  // out is still alive here, so the second call cannot reuse its memory and equal addresses would
  // mean real sharing between calls.
  EXPECT_NE(convertTasks(tasks)[0]->created_by, out[0]->created_by);

  // A record handed out keeps what it borrows when the others go first.
  const model::TaskPtr kept = out[2];
  // created_by is a plain pointer into the block made by the call. kept shares ownership of that
  // whole block, so the users outlive the other tasks.
  out.clear();
  EXPECT_EQ(kept->created_by->email, "u2@x");
  EXPECT_EQ(kept->updated_by->id, "0");
  const model::TaskPtr one = convertTask(tasks[0]);
  EXPECT_EQ(one->assignee, one->created_by);
  EXPECT_EQ(one->created_by->email, "u1@x");
}

TEST(Converters, DueDate) {
  struct Case {
    std::optional<platform::Time> due;
    std::optional<std::string> text;
  };
  // The last case moves 10:00 UTC back five hours to 05:00 and drops the quarter second, since the
  // text carries whole seconds.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {platform::Time::FromOffset(kMay1, 0, 7200), "2024-05-01T12:00:00+02:00"},
      {platform::Time::FromOffset(kMay1, 0, 0), "2024-05-01T10:00:00Z"},
      {platform::Time::FromOffset(kMay1, 250'000'000, -18000), "2024-05-01T05:00:00-05:00"},
  };
  for (const auto& c : cases) {
    models::Task t = BareTask();
    t.due_date = c.due;
    const auto task = convertTask(t);
    EXPECT_EQ(task->due_date, c.text);
    EXPECT_EQ(model::ToJson(*task).find("dueDate") != std::string::npos, c.text.has_value());
  }
}

TEST(Converters, TimestampText) {
  struct Case {
    platform::Time time;
    const char* text;
  };
  // 120,000,000 ns prints as .12 without trailing zeros. A time with an offset but no zone name
  // prints the offset twice, and offset zero prints as UTC.
  const Case cases[] = {
      {Local(kMay1, 120'000'000), "2024-05-01 12:00:00.12 +0200 CEST"},
      {Local(kMay1), "2024-05-01 12:00:00 +0200 CEST"},
      {platform::Time::FromOffset(kMay1, 0, 3600), "2024-05-01 11:00:00 +0100 +0100"},
      {platform::Time::FromOffset(kMay1, 0, 0), "2024-05-01 10:00:00 +0000 UTC"},
  };
  for (const auto& c : cases) {
    models::User u;
    u.created_at = c.time;
    EXPECT_EQ(convertUser(u)->created_at.Text(), c.text);
  }
}

TEST(Converters, NoteWithAndWithoutAssociations) {
  models::Note n;
  n.id = 2;
  n.title = "n";
  n.user_id = 3;
  n.service_id = 4;
  const std::string bare = model::ToJson(*convertNote(n));
  // Unlike a task's creator, a note's user and service are null when not loaded, while their keys
  // still appear.
  EXPECT_NE(bare.find(R"("userId":"3","user":null,"serviceId":"4","service":null)"), std::string::npos)
      << bare;

  n.user = StoredUser(3);
  models::Service svc;
  svc.id = 4;
  svc.name = "svc";
  n.service = svc;
  const auto loaded = convertNote(n);
  ASSERT_TRUE(loaded->user && loaded->service);
  EXPECT_EQ(loaded->user->email, "u3@x");
  EXPECT_EQ(loaded->service->name, "svc");
  EXPECT_EQ(loaded->service->created_by->id, "0");
}

TEST(Converters, ServiceDescriptionAndLists) {
  models::Service s;
  s.id = 4;
  s.name = "svc";
  s.created_by_id = 1;
  s.participants = {StoredUser(7), StoredUser(3)};
  s.tasks = {BareTask()};
  auto service = convertService(s);
  EXPECT_FALSE(service->description.has_value());
  // The search covers the nested records too. It can expect no hit because the participants have
  // no roles, whose JSON does carry a description.
  EXPECT_EQ(model::ToJson(*service).find("description"), std::string::npos);
  EXPECT_EQ(service->created_by_id, "1");
  EXPECT_EQ(service->created_by->id, "0");
  ASSERT_EQ(service->participants.size(), 2u);
  EXPECT_EQ(service->participants[0].id, "7");
  EXPECT_EQ(service->participants[1].id, "3");
  ASSERT_EQ(service->tasks.size(), 1u);
  EXPECT_EQ(service->tasks[0].status, nullptr);

  s.description = "about";
  EXPECT_EQ(convertService(s)->description, "about");
}

TEST(Converters, TaskStatusWithItsTasks) {
  models::TaskStatus s;
  s.id = 6;
  s.code = "todo";
  s.label = "";
  s.tasks = {BareTask(), BareTask()};
  s.tasks[1].id = 8;
  const auto status = convertTaskStatus(s);
  EXPECT_EQ(status->label, "");
  ASSERT_EQ(status->tasks.size(), 2u);
  EXPECT_EQ(status->tasks[1].id, "8");
  // A task listed under a status does not take its status from the parent: its own was not loaded,
  // so the id stays absent.
  EXPECT_FALSE(status->tasks[0].status_id.has_value());
}

TEST(Converters, MessageReceiversInLoadedOrder) {
  models::Message m;
  m.id = 9;
  m.sender_id = 1;
  m.content = "hi";
  m.receivers = {StoredUser(7), StoredUser(3)};
  const auto message = convertMessage(m);
  EXPECT_EQ(message->sender->id, "0");
  EXPECT_EQ(message->sender_id, "1");
  EXPECT_EQ(message->receivers, (std::vector<std::string>{"7", "3"}));
  ASSERT_EQ(message->receiver_objects.size(), 2u);
  EXPECT_EQ(message->receiver_objects[0].email, "u7@x");
  EXPECT_EQ(message->receiver_objects[1].email, "u3@x");

  m.receivers.clear();
  const std::string json = model::ToJson(*convertMessage(m));
  EXPECT_NE(json.find(R"("receivers":[],"receiverObjects":[])"), std::string::npos) << json;
}

TEST(Converters, ListsKeepOrderAndLength) {
  EXPECT_TRUE(convertUsers({}).empty());
  EXPECT_TRUE(convertTasks({}).empty());
  EXPECT_TRUE(convertPermissions({}).empty());

  const auto permissions = convertPermissions({{2, "b:b", ""}, {1, "a:a", "d"}});
  ASSERT_EQ(permissions.size(), 2u);
  EXPECT_EQ(permissions[0]->code, "b:b");
  EXPECT_EQ(permissions[1]->id, "1");

  const auto roles = convertRoles({{1, "x", "", {}}, {2, "y", "", {}}, {1, "x", "", {}}});
  ASSERT_EQ(roles.size(), 3u);
  EXPECT_EQ(roles[2]->name, "x");
  // Only related records are shared. The first and third roles are equal in value, yet each item
  // of the list gets a record of its own.
  EXPECT_NE(roles[0], roles[2]);

  models::Note a;
  a.id = 1;
  models::Note b;
  b.id = 2;
  const auto notes = convertNotes({b, a});
  EXPECT_EQ(notes[0]->id, "2");
  EXPECT_EQ(notes[1]->id, "1");
  EXPECT_EQ(convertServices({{}, {}}).size(), 2u);
  EXPECT_EQ(convertTaskStatuses({{}}).size(), 1u);
  EXPECT_EQ(convertMessages({{}, {}, {}}).size(), 3u);
}

TEST(Converters, IdentifierTextOfTheWholeKeyRange) {
  // The largest key, 2^64 - 1, has 20 digits and exactly fills the 20-character buffer in SetId; 9
  // and 10 cover the step from one digit to two.
  const auto permissions =
      convertPermissions({{0, "", ""}, {9, "", ""}, {10, "", ""}, {~models::Key{0}, "", ""}});
  EXPECT_EQ(permissions[0]->id, "0");
  EXPECT_EQ(permissions[1]->id, "9");
  EXPECT_EQ(permissions[2]->id, "10");
  EXPECT_EQ(permissions[3]->id, "18446744073709551615");
}

}  // namespace
}  // namespace graph
