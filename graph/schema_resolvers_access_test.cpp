// The rules every operation shares: access check first, then the identifier, then the store, and one
// exact log line for each success and none for a failure.
#include <functional>

#include "graph/testing/domain_fixture.hpp"

namespace graph {
namespace {

using platform::Context;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What an operation gave: its error text, "true"/"false" for a delete, or "ok".
template <class T>
std::string Outcome(const platform::Result<T>& result) {
  // Must come first, since a failed result has no value to read. The message is passed on
  // unchanged so that the tests can compare its exact text.
  if (!result.ok()) return result.error().message;
  // Decided at compile time because a list has no truth value, so the true/false line would not
  // compile for every result type.
  if constexpr (std::is_same_v<T, bool>) {
    return *result ? "true" : "false";
  } else {
    return "ok";
  }
}

// Stores at least one record of every kind, so that each operation with an id has something real
// to find, change or delete.
class AccessTest : public testing::DomainTest {
 protected:
  // The order matters: later records take the ids of earlier ones, as the role needs the
  // permission, and the task needs both users and the status.
  AccessTest() {
    admin_ = temp_.AddUser("admin@example.com");
    other_ = temp_.AddUser("other@example.com");
    permission_ = temp_.AddPermission("report:read");
    role_ = temp_.AddRole("editor", {permission_});
    service_ = temp_.AddService("svc", admin_.id);
    status_ = temp_.AddStatus("open");
    task_ = temp_.AddTask("Fix login", admin_.id, status_.id, other_.id);
    // The only stored message, which is why the message created in a later test is expected to get
    // id 2.
    message_ = temp_.AddMessage(admin_.id, "hello", {other_});
    note_ = temp_.AddNote("memo", admin_.id, service_.id);
  }

  // All codes but one.
  Context Lacking(std::string_view code) {
    // The caller stays signed in and keeps every other code, so a refusal can only come from the
    // one left out.
    std::vector<std::string> codes;
    for (auto& c : testing::AllCodes()) {
      if (c != code) codes.push_back(c);
    }
    return As(admin_, codes);
  }

  static std::string Id(models::Key key) { return std::to_string(key); }

  models::User admin_, other_;
  models::Permission permission_;
  models::Role role_;
  models::Service service_;
  models::TaskStatus status_;
  models::Task task_;
  models::Message message_;
  models::Note note_;
};

// Runs every operation through the same stages on one store. The refused calls also send a
// malformed id, so the error that comes back shows which check ran first.
TEST_F(AccessTest, OperationsWithAnIdCheckCallerThenCodeThenIdThenRecord) {
  struct Case {
    std::string op;    // the log word
    std::string code;  // the permission asked for; empty for queries
    std::string kind;  // the identifier's kind in errors
    // Wraps the operation so that calls with different inputs and result types all come down to
    // one comparable text.
    std::function<std::string(const Context&, std::string_view id)> call;
    std::string existing;  // a stored record's id
    std::string detail;    // the log detail of a success with existing sent as "0" + existing
  };
  // The leading zero tells the id as sent from the id as parsed. For a record with id 2, queries
  // and deletes must log "02", not "2"; updates log the record's name, email or code instead,
  // except for messages, which log the id.
  const std::string zero = "0";
  // The rows run in this order against the same records, so the deletes must stay last. The
  // updates send an empty input that changes nothing, which is why their log details still show
  // the values from the constructor. The admin is the caller throughout and is never deleted.
  const std::vector<Case> cases = {
      {"QUERY_USER", "", "user", [&](auto& c, auto id) { return Outcome(query_.User(c, id)); }, Id(other_.id),
       zero + Id(other_.id)},
      {"QUERY_NOTE", "", "note", [&](auto& c, auto id) { return Outcome(query_.Note(c, id)); }, Id(note_.id),
       zero + Id(note_.id)},
      {"QUERY_ROLE", "", "role", [&](auto& c, auto id) { return Outcome(query_.Role(c, id)); }, Id(role_.id),
       zero + Id(role_.id)},
      {"QUERY_PERMISSION", "", "permission",
       [&](auto& c, auto id) { return Outcome(query_.Permission(c, id)); }, Id(permission_.id),
       zero + Id(permission_.id)},
      {"QUERY_SERVICE", "", "service", [&](auto& c, auto id) { return Outcome(query_.Service(c, id)); },
       Id(service_.id), zero + Id(service_.id)},
      {"QUERY_TASK", "", "task", [&](auto& c, auto id) { return Outcome(query_.Task(c, id)); }, Id(task_.id),
       zero + Id(task_.id)},
      {"QUERY_TASKSTATUS", "", "task status",
       [&](auto& c, auto id) { return Outcome(query_.TaskStatus(c, id)); }, Id(status_.id),
       zero + Id(status_.id)},
      {"QUERY_MESSAGE", "", "message", [&](auto& c, auto id) { return Outcome(query_.Message(c, id)); },
       Id(message_.id), zero + Id(message_.id)},
      {"UPDATE_USER", "user:update", "user",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateUser(c, id, {})); }, Id(other_.id),
       "other@example.com"},
      {"UPDATE_NOTE", "note:update", "note",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateNote(c, id, {})); }, Id(note_.id), "memo"},
      {"UPDATE_ROLE", "role:update", "role",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateRole(c, id, {})); }, Id(role_.id), "editor"},
      {"UPDATE_PERMISSION", "permission:update", "permission",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdatePermission(c, id, {})); }, Id(permission_.id),
       "report:read"},
      {"UPDATE_SERVICE", "service:update", "service",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateService(c, id, {})); }, Id(service_.id), "svc"},
      {"UPDATE_TASK", "task:update", "task",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateTask(c, id, {})); }, Id(task_.id), "Fix login"},
      {"UPDATE_TASKSTATUS", "taskstatus:update", "task status",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateTaskStatus(c, id, {})); }, Id(status_.id),
       "open"},
      {"UPDATE_MESSAGE", "message:update", "message",
       [&](auto& c, auto id) { return Outcome(mutation_.UpdateMessage(c, id, {})); }, Id(message_.id),
       zero + Id(message_.id)},
      {"DELETE_USER", "user:delete", "user",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteUser(c, id)); }, Id(other_.id),
       zero + Id(other_.id)},
      {"DELETE_NOTE", "note:delete", "note",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteNote(c, id)); }, Id(note_.id),
       zero + Id(note_.id)},
      {"DELETE_ROLE", "role:delete", "role",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteRole(c, id)); }, Id(role_.id),
       zero + Id(role_.id)},
      {"DELETE_PERMISSION", "permission:delete", "permission",
       [&](auto& c, auto id) { return Outcome(mutation_.DeletePermission(c, id)); }, Id(permission_.id),
       zero + Id(permission_.id)},
      {"DELETE_SERVICE", "service:delete", "service",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteService(c, id)); }, Id(service_.id),
       zero + Id(service_.id)},
      {"DELETE_TASK", "task:delete", "task",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteTask(c, id)); }, Id(task_.id),
       zero + Id(task_.id)},
      {"DELETE_TASKSTATUS", "taskstatus:delete", "task status",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteTaskStatus(c, id)); }, Id(status_.id),
       zero + Id(status_.id)},
      {"DELETE_MESSAGE", "message:delete", "message",
       [&](auto& c, auto id) { return Outcome(mutation_.DeleteMessage(c, id)); }, Id(message_.id),
       zero + Id(message_.id)},
  };
  const Context allowed = AsAdmin(admin_);
  for (const auto& c : cases) {
    // All rows share the checks below, so the trace is what names the operation when one fails.
    SCOPED_TRACE(c.op);
    // Deletes differ from the rest in one way: a missing record gives false and a log line, not an
    // error.
    const bool is_delete = c.op.starts_with("DELETE_");
    // "abc" is wrong as an id too, yet the complaint is about the caller, so access is checked
    // before the id is parsed.
    EXPECT_EQ(c.call(Anonymous(), "abc"), "unauthorized: authentication required");
    if (!c.code.empty()) {
      // For UPDATE_USER this reads "unauthorized: missing user:update permission", again ahead of
      // any complaint about "abc".
      EXPECT_EQ(c.call(Lacking(c.code), "abc"), "unauthorized: missing " + c.code + " permission");
    }
    EXPECT_EQ(c.call(allowed, "abc"), "invalid " + c.kind + " ID: parsing \"abc\": invalid syntax");
    // One check covers all the failures above: none of them may have logged anything.
    EXPECT_THAT(TakeLog(), IsEmpty());

    if (is_delete) {
      // An id that parses but matches no record; the delete still counts as a success and logs the
      // id.
      EXPECT_EQ(c.call(allowed, "424242"), "false");
      EXPECT_THAT(TakeLog(), ElementsAre(Line("admin@example.com", c.op, "424242")));
    } else {
      EXPECT_EQ(c.call(allowed, "424242"), c.kind + " not found: record not found");
      EXPECT_THAT(TakeLog(), IsEmpty());
    }

    // "0" in front of the id must still find the same record, since the text is parsed as a
    // number.
    EXPECT_EQ(c.call(allowed, zero + c.existing), is_delete ? "true" : "ok");
    EXPECT_THAT(TakeLog(), ElementsAre(Line("admin@example.com", c.op, c.detail)));
    if (is_delete) {
      // Repeating the delete shows that the first one really removed the record.
      EXPECT_EQ(c.call(allowed, c.existing), "false");
    }
    // The repeated delete has logged a line of its own; it must be cleared or the next row's check
    // for an empty log would fail.
    TakeLog();
  }
}

// Calls each operation with a signed-in user who holds no permission codes, and expects success.
TEST_F(AccessTest, CreatesListsAndSubscriptionsNeedOnlyACaller) {
  struct Case {
    std::string op;
    std::function<std::string(const Context&)> call;
    std::string detail;
  };
  // The inputs take ids as text, so the key is converted once here.
  const std::string admin = Id(admin_.id);
  const std::vector<Case> cases = {
      {"CREATE_USER",
       [&](auto& c) {
         // The expected detail is the email alone; the password must not appear in the log.
         return Outcome(mutation_.CreateUser(c, {"new@example.com", "pw", {}}));
       },
       "new@example.com"},
      {"CREATE_NOTE",
       [&](auto& c) {
         return Outcome(mutation_.CreateNote(c, {"t", "c", admin, "9"}));
       },
       "t"},
      {"CREATE_ROLE",
       [&](auto& c) {
         return Outcome(mutation_.CreateRole(c, {"viewer", "d", {}}));
       },
       "viewer"},
      {"CREATE_PERMISSION",
       [&](auto& c) {
         return Outcome(mutation_.CreatePermission(c, {"x:y", "d"}));
       },
       "x:y"},
      {"CREATE_SERVICE",
       [&](auto& c) {
         return Outcome(mutation_.CreateService(c, {"s2", {}, admin, {}}));
       },
       "s2"},
      {"CREATE_TASK",
       [&](auto& c) {
         return Outcome(mutation_.CreateTask(c, {"Ship it", "c", admin, {}, {}, {}, "high"}));
       },
       "Ship it"},
      {"CREATE_TASKSTATUS",
       [&](auto& c) {
         return Outcome(mutation_.CreateTaskStatus(c, {"done", "Done"}));
       },
       "done"},
      {"CREATE_MESSAGE",
       [&](auto& c) {
         // The line break in the content must be logged as a backslash and an n, which keeps the
         // entry on one line. The id is 2 because the fixture has stored one message and the
         // refused anonymous call must not have stored another.
         return Outcome(mutation_.CreateMessage(c, {"hi\nthere", {}}));
       },
       "id=2 content=hi\\nthere"},
      {"QUERY_USERS", [&](auto& c) { return Outcome(query_.Users(c)); }, "all"},
      {"QUERY_NOTES", [&](auto& c) { return Outcome(query_.Notes(c)); }, "all"},
      {"QUERY_ROLES", [&](auto& c) { return Outcome(query_.Roles(c)); }, "all"},
      {"QUERY_PERMISSIONS", [&](auto& c) { return Outcome(query_.Permissions(c)); }, "all"},
      {"QUERY_SERVICES", [&](auto& c) { return Outcome(query_.Services(c)); }, "all"},
      {"QUERY_TASKS", [&](auto& c) { return Outcome(query_.Tasks(c)); }, "all"},
      {"QUERY_TASKSTATUSES", [&](auto& c) { return Outcome(query_.TaskStatuses(c)); }, "all"},
      {"QUERY_MESSAGES", [&](auto& c) { return Outcome(query_.Messages(c)); }, "all"},
  };
  const Context caller = As(admin_);  // no codes at all
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    EXPECT_EQ(c.call(Anonymous()), "unauthorized: authentication required");
    EXPECT_THAT(TakeLog(), IsEmpty());
    EXPECT_EQ(c.call(caller), "ok");
    EXPECT_THAT(TakeLog(), ElementsAre(Line("admin@example.com", c.op, c.detail)));
  }

  // These have no log detail to compare, because subscribing writes no log line even when it
  // succeeds.
  const std::vector<std::function<std::string(const Context&)>> subscriptions = {
      [&](auto& c) { return Outcome(subscription_.TaskCreated(c)); },
      [&](auto& c) { return Outcome(subscription_.TaskUpdated(c)); },
      [&](auto& c) { return Outcome(subscription_.TaskDeleted(c)); },
      [&](auto& c) { return Outcome(subscription_.MessageAdded(c)); },
  };
  for (const auto& subscribe : subscriptions) {
    EXPECT_EQ(subscribe(Anonymous()), "unauthorized: authentication required");
    // Outcome lets go of the stream at once, yet the counts below still include it: an entry lasts
    // as long as the caller's context and resolver, not the reader's handle.
    EXPECT_EQ(subscribe(caller), "ok");
  }
  // The refused anonymous calls must not have registered anything under id 0.
  EXPECT_EQ(resolver_.TaskSubscriberCount(0), 0u);
  EXPECT_EQ(resolver_.MessageSubscriberCount(0), 0u);
  // One entry each for the created, updated and deleted relays, all under the caller's own id.
  EXPECT_EQ(resolver_.TaskSubscriberCount(admin_.id), 3u);
  EXPECT_EQ(resolver_.MessageSubscriberCount(admin_.id), 1u);
  EXPECT_THAT(TakeLog(), IsEmpty());
}

// Pins down the id syntax: digits only, with no sign, blank, hex prefix, exponent or fraction, and
// nothing is trimmed before parsing.
TEST_F(AccessTest, IdentifiersAreDecimalDigitsOfAtMost32Bits) {
  struct Case {
    std::string id;
    std::string outcome;
  };
  // The limit is tested from both sides. 4294967295, the largest 32-bit value, parses and fails
  // only at the store, while 4294967296 is out of range. 0 parses as well but matches no record,
  // and leading zeros do not count towards the size.
  const std::vector<Case> cases = {
      {"", "invalid task ID: parsing \"\": invalid syntax"},
      {"+1", "invalid task ID: parsing \"+1\": invalid syntax"},
      {"-1", "invalid task ID: parsing \"-1\": invalid syntax"},
      {" 1", "invalid task ID: parsing \" 1\": invalid syntax"},
      {"1 ", "invalid task ID: parsing \"1 \": invalid syntax"},
      {"0x1", "invalid task ID: parsing \"0x1\": invalid syntax"},
      {"1e3", "invalid task ID: parsing \"1e3\": invalid syntax"},
      {"1.0", "invalid task ID: parsing \"1.0\": invalid syntax"},
      {"\xef\xbc\x91", "invalid task ID: parsing \"\xef\xbc\x91\": invalid syntax"},  // a fullwidth one
      {"4294967296", "invalid task ID: parsing \"4294967296\": value out of range"},
      {"99999999999999999999999", "invalid task ID: parsing \"99999999999999999999999\": value out of range"},
      {"4294967295", "task not found: record not found"},
      {"0", "task not found: record not found"},
      {"000" + Id(task_.id), "ok"},
  };
  for (const auto& c : cases) {
    // The id is added to the failure text to show which row went wrong.
    EXPECT_EQ(Outcome(query_.Task(As(admin_), c.id)), c.outcome) << c.id;
  }
  // Only the last row succeeds, so the whole table leaves a single line, with the id logged as
  // sent, zeros included.
  EXPECT_THAT(TakeLog(), ElementsAre(Line("admin@example.com", "QUERY_TASK", "000" + Id(task_.id))));
}

}  // namespace
}  // namespace graph
