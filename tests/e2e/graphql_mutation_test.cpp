/*
 * Sends GraphQL mutations to a running server over HTTP and compares the complete response text
 * with expected JSON. The first test plays a table of operations in order on one seeded database,
 * where later rows use the ids that earlier rows created, then looks at the tables with SQL and at
 * the server's standard output to see which operations took effect. The second test sends
 * malformed input on a fresh server and checks at which stage it is turned down, and that the
 * tables hold nothing from the refused cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

// Run in order on one database: new rows take the next keys (user 4, note 2, role 3, permission 17,
// service 2, task 3, task status 2, message 2).
const QueryRow kRows[] = {
    {"login", Caller::kBob,
     R"(mutation { login(email: "bob@example.com", password: "secret") { user { id email roles { name } } } })",
     R"({"data":{"login":{"user":{"id":"2","email":"bob@example.com","roles":[{"name":"member"}]}}}})"},
    {"login wrong password", Caller::kNone,
     R"(mutation { login(email: "bob@example.com", password: "nope") { token } })",
     R"({"data":null,"errors":[{"message":"invalid credentials","path":["login"]}]})"},
    {"createUser", Caller::kAdmin,
     R"(mutation { createUser(input: {email: "dan@example.com", password: "pw", roles: [2]}) { id email roles { name } } })",
     R"({"data":{"createUser":{"id":"4","email":"dan@example.com","roles":[{"name":"member"}]}}})"},
    {"updateUser keeps roles on an empty list", Caller::kAdmin,
     R"(mutation { updateUser(id: 4, input: {email: "dan2@example.com", roles: []}) { email roles { name } } })",
     R"({"data":{"updateUser":{"email":"dan2@example.com","roles":[]}}})"},
    {"deleteUser", Caller::kAdmin, R"(mutation { a: deleteUser(id: 4) b: deleteUser(id: 4) })",
     R"({"data":{"a":true,"b":false}})"},
    {"createNote", Caller::kAdmin,
     R"(mutation { createNote(input: {title: "n2", content: "c", userId: 2, serviceId: 1}) { id title userId user { email } serviceId service { name } } })",
     R"({"data":{"createNote":{"id":"2","title":"n2","userId":"2","user":{"email":"bob@example.com"},"serviceId":"1","service":{"name":"Platform"}}}})"},
    {"updateNote", Caller::kAdmin,
     R"(mutation { updateNote(id: 2, input: {title: "n3"}) { title content } })",
     R"({"data":{"updateNote":{"title":"n3","content":"c"}}})"},
    {"deleteNote", Caller::kAdmin, R"(mutation { deleteNote(id: 2) })", R"({"data":{"deleteNote":true}})"},
    {"createRole", Caller::kAdmin,
     R"(mutation { createRole(input: {name: "ops", description: "d", permissions: [11, 12]}) { id name permissions { code } } })",
     R"({"data":{"createRole":{"id":"3","name":"ops","permissions":[{"code":"task:update"},{"code":"task:delete"}]}}})"},
    {"updateRole", Caller::kAdmin,
     R"(mutation { updateRole(id: 3, input: {description: "d2", permissions: []}) { description permissions { code } } })",
     R"({"data":{"updateRole":{"description":"d2","permissions":[]}}})"},
    {"deleteRole", Caller::kAdmin, R"(mutation { deleteRole(id: 3) })", R"({"data":{"deleteRole":true}})"},
    {"permissions", Caller::kAdmin,
     R"(mutation { c: createPermission(input: {code: "x:y", description: "d"}) { id code } u: updatePermission(id: 17, input: {code: "x:z"}) { code description } d: deletePermission(id: 17) })",
     R"({"data":{"c":{"id":"17","code":"x:y"},"u":{"code":"x:z","description":"d"},"d":true}})"},
    {"createService", Caller::kAdmin,
     R"(mutation { createService(input: {name: "S2", createdById: 1, participants: [2, 3]}) { id name description createdBy { email } participants { email } tasks { id } } })",
     R"({"data":{"createService":{"id":"2","name":"S2","description":null,"createdBy":{"email":"admin@example.com"},"participants":[{"email":"bob@example.com"},{"email":"carol@example.com"}],"tasks":[]}}})"},
    {"createService for another creator", Caller::kAdmin,
     R"(mutation { createService(input: {name: "S3", createdById: 2, participants: []}) { id } })",
     R"({"data":null,"errors":[{"message":"unauthorized: createdById must be the caller's ID","path":["createService"]}]})"},
    {"update and delete service", Caller::kAdmin,
     R"(mutation { u: updateService(id: 2, input: {description: "new", participants: []}) { name description participants { email } } d: deleteService(id: 2) })",
     R"({"data":{"u":{"name":"S2","description":"new","participants":[{"email":"bob@example.com"},{"email":"carol@example.com"}]},"d":true}})"},
    {"createTask", Caller::kAdmin,
     R"(mutation { createTask(input: {title: "t3", content: "c", createdById: 1, assigneeId: 2, statusId: 1, dueDate: "2024-07-01T10:00:00Z", priority: "p"}) { id title assigneeId assignee { email } statusId status { code } dueDate createdBy { email } updatedById updatedBy { email } } })",
     R"({"data":{"createTask":{"id":"3","title":"t3","assigneeId":"2","assignee":{"email":"bob@example.com"},"statusId":"1","status":{"code":"open"},"dueDate":"2024-07-01T10:00:00Z","createdBy":{"email":"admin@example.com"},"updatedById":"0","updatedBy":{"email":""}}}})"},
    {"createTask bad due date", Caller::kAdmin,
     R"(mutation { createTask(input: {title: "t", content: "c", createdById: 1, dueDate: "tomorrow", priority: "p"}) { id } })",
     R"({"data":null,"errors":[{"message":"invalid due date format: parsing \"tomorrow\" as RFC 3339: invalid syntax","path":["createTask"]}]})"},
    {"updateTask clears with empty texts", Caller::kAdmin,
     R"(mutation { updateTask(id: 3, input: {title: "t4", assigneeId: "", dueDate: ""}) { title assigneeId assignee { id } dueDate updatedBy { email } } })",
     R"({"data":{"updateTask":{"title":"t4","assigneeId":null,"assignee":null,"dueDate":null,"updatedBy":{"email":"admin@example.com"}}}})"},
    {"deleteTask", Caller::kAdmin, R"(mutation { a: deleteTask(id: 3) b: deleteTask(id: 999) })",
     R"({"data":{"a":true,"b":false}})"},
    {"task statuses", Caller::kAdmin,
     R"(mutation { c: createTaskStatus(input: {code: "done", label: "Done"}) { id code label tasks { id } } u: updateTaskStatus(id: 2, input: {label: "Finished"}) { code label } d: deleteTaskStatus(id: 2) })",
     R"({"data":{"c":{"id":"2","code":"done","label":"Done","tasks":[]},"u":{"code":"done","label":"Finished"},"d":true}})"},
    {"createMessage", Caller::kAdmin,
     R"(mutation { createMessage(input: {content: "hi", receivers: [2, 3]}) { id senderId sender { email } content receivers receiverObjects { email } } })",
     R"({"data":{"createMessage":{"id":"2","senderId":"1","sender":{"email":"admin@example.com"},"content":"hi","receivers":["2","3"],"receiverObjects":[{"email":"bob@example.com"},{"email":"carol@example.com"}]}}})"},
    {"update and delete message", Caller::kAdmin,
     R"(mutation { u: updateMessage(id: 2, input: {content: "edited"}) { content receivers } d: deleteMessage(id: 2) })",
     R"({"data":{"u":{"content":"edited","receivers":["2","3"]},"d":true}})"},
    {"update without the code", Caller::kBob, R"(mutation { updateTask(id: 1, input: {title: "x"}) { id } })",
     R"({"data":null,"errors":[{"message":"unauthorized: missing task:update permission","path":["updateTask"]}]})"},
    {"create without a caller", Caller::kNone,
     R"(mutation { createTask(input: {title: "x", content: "c", createdById: 1, priority: "p"}) { id } })",
     R"({"data":null,"errors":[{"message":"unauthorized: authentication required","path":["createTask"]}]})"},
    {"identifier errors", Caller::kAdmin, R"(mutation { a: updateTask(id: "abc", input: {}) { id } })",
     R"({"data":null,"errors":[{"message":"invalid task ID: parsing \"abc\": invalid syntax","path":["a"]}]})"},
    {"identifier out of range", Caller::kAdmin, R"(mutation { a: deleteTask(id: "99999999999") })",
     R"({"data":null,"errors":[{"message":"invalid task ID: parsing \"99999999999\": value out of range","path":["a"]}]})"},
    {"later field runs after a failure", Caller::kBob,
     R"(mutation { a: deleteTask(id: 1) b: createTaskStatus(input: {code: "c2", label: "L"}) { code } })",
     R"({"data":null,"errors":[{"message":"unauthorized: missing task:delete permission","path":["a"]}]})"},
    {"unknown role", Caller::kAdmin,
     R"(mutation { createUser(input: {email: "eve@example.com", password: "pw", roles: [1, 99]}) { id } })",
     R"({"data":null,"errors":[{"message":"role not found: record not found","path":["createUser"]}]})"},
    {"createUser with a role whose codes the caller lacks", Caller::kBob,
     R"(mutation { createUser(input: {email: "eve@example.com", password: "pw", roles: [2, 1]}) { id } })",
     R"({"data":null,"errors":[{"message":"unauthorized: missing user:update permission","path":["createUser"]}]})"},
    {"createRole with permissions the caller lacks", Caller::kBob,
     R"(mutation { createRole(input: {name: "root", description: "", permissions: [12, 1]}) { id } })",
     R"({"data":null,"errors":[{"message":"unauthorized: missing task:delete permission","path":["createRole"]}]})"},
    {"createUser with roles the caller can grant", Caller::kBob,
     R"(mutation { createUser(input: {email: "fay@example.com", password: "pw", roles: [2]}) { email roles { name } } })",
     R"({"data":{"createUser":{"email":"fay@example.com","roles":[{"name":"member"}]}}})"},
};

// The rows form a chain, so their order matters. The createUser row must produce user 4, because
// the next two rows update and delete id 4; the same holds for note 2, role 3, service 2, task 3,
// status 2 and message 2. A new row that creates something has to go where it does not shift those
// keys, or the ids in later rows must change with it. The access rows rely on Bob's role, member,
// holding no permissions.
TEST(GraphqlMutation, EachFieldAnswersAsTheSchemaSays) {
  SeededServer s;
  // One server serves the whole table. The checks inside do not stop the loop, so one failed
  // create can make the later rows that use its id fail too; look at the first failing row name
  // first.
  for (const QueryRow& row : kRows) {
    // The operations carry their arguments inline, hence the empty variables text. The row's
    // caller decides whose token goes along.
    HttpResponse res = s.Post(row.query, "", s.Token(row.caller));
    // Refusals are expected with status 200 as well: a wrong password, a missing permission or a
    // bad id is reported in the errors member of the body, not by the HTTP status.
    EXPECT_EQ(res.status, 200) << row.name;
    // The comparison is on the raw text, so member order, message wording and alias paths are all
    // fixed by the table. A failing field turns the whole data member into null, even when another
    // field of the same mutation succeeded, as in the row where a is refused and b still runs.
    EXPECT_EQ(res.body, row.expected) << row.name;
  }
  // Failed operations wrote nothing and logged nothing; the field after a failed one ran.
  EXPECT_EQ(s.SqlValue("SELECT count(*) FROM users WHERE email = 'eve@example.com'"), "0");
  // Title 't' belongs to the row with the due date "tomorrow". Title 'x' covers two rows: the
  // create without a caller and Bob's refused update of task 1. A count of zero therefore rules
  // out three writes.
  EXPECT_EQ(s.SqlValue("SELECT count(*) FROM tasks WHERE title IN ('t', 'x')"), "0");
  // S3 was requested by the admin, whose id is 1, with createdById 2; the refusal must come before
  // the insert.
  EXPECT_EQ(s.SqlValue("SELECT count(*) FROM services WHERE name = 'S3'"), "0");
  // Bob asked for permissions 12 and 1. The expected error names task:delete, the code of 12, so
  // the first listed permission he lacks is the one reported, and no role row may remain.
  EXPECT_EQ(s.SqlValue("SELECT count(*) FROM roles WHERE name = 'root'"), "0");
  // Two refused operations of Bob aimed at task 1, an update to title x and a delete. Finding the
  // seeded title shows that neither went through.
  EXPECT_EQ(s.SqlValue("SELECT title FROM tasks WHERE id = 1"), "first");
  // The response to this operation was only "data":null with the error of field a, so the database
  // is the one place where the effect of field b shows. It also shows that a failed field does not
  // roll back its siblings.
  EXPECT_EQ(s.SqlValue("SELECT label FROM task_statuses WHERE code = 'c2'"), "L");
  // Read after the loop, so that the output of the whole table can be searched at once.
  const std::string out = s.server().process().Stdout();
  // The leading space and the closing newline pin the end of the log line: the email is a whole
  // word and nothing follows the title.
  EXPECT_NE(out.find(" admin@example.com CREATE_TASK t3\n"), std::string::npos) << out;
  // Messages are logged with id and content, unlike tasks, which show the title alone. The id is 2
  // because the seed already holds one message.
  EXPECT_NE(out.find(" admin@example.com CREATE_MESSAGE id=2 content=hi\n"), std::string::npos) << out;
  // The second field of Bob's half-failed mutation is logged like any success, although the client
  // received null. The log word is TASKSTATUS, without an underscore.
  EXPECT_NE(out.find(" bob@example.com CREATE_TASKSTATUS c2\n"), std::string::npos) << out;
  // Bob may create this user because role 2, the one he hands out, has no permissions that he
  // would have to hold himself.
  EXPECT_NE(out.find(" bob@example.com CREATE_USER fay@example.com\n"), std::string::npos) << out;
  // Texts that must not occur anywhere in the output. LOGIN is here although the first row logs in
  // successfully, and "eve@" covers both refused createUser rows. The newline after "DELETE_TASK
  // 1" keeps the search from matching longer ids that begin with 1.
  for (const char* absent :
       {"LOGIN", "eve@", "UPDATE_TASK x", "DELETE_TASK 1\n", "CREATE_SERVICE S3", "CREATE_ROLE root"}) {
    EXPECT_EQ(out.find(absent), std::string::npos) << absent;
  }
}

// Shows three stages of refusal. A mistake written in the document itself gives 422; a variable
// that does not fit its declared type gives 200 with errors and no data member; a value that
// passes the type check but fails in the field gives 200 with "data":null and a path. The last
// case is accepted, because __typename inside an input variable is dropped rather than reported as
// unknown.
TEST(GraphqlMutation, BadInputIsRefusedAndWritesNothing) {
  SeededServer s;
  // Builds a JSON array of 20,001 strings, about 80 kB: 20,000 times "2", a valid user id, and
  // then "x".
  std::string huge = "[";
  for (int i = 0; i < 20000; ++i) huge += "\"2\",";
  // The final element closes the array without a trailing comma. As a string, "x" is a legal ID
  // for the type check, so the error appears only when the receiver ids are parsed, after the long
  // valid part.
  huge += "\"x\"]";
  struct Case {
    const char* name;
    const char* query;
    // A std::string, since the text with the huge list is put together at run time; the other
    // texts are literals.
    std::string variables;
    int status;
    const char* expected;
  };
  // Locations count columns from 1: in "mutation ($in" the dollar sign is column 11, and in the
  // literal case the word extra starts at column 60. List positions count from 0, so "r[1]" is the
  // second receiver.
  const Case cases[] = {
      {"a required input field missing from a variable",
       "mutation ($in: NewTaskStatus!) { createTaskStatus(input: $in) { id } }", R"({"in":{"code":"a"}})",
       200,
       R"({"errors":[{"message":"Variable \"$in\" got invalid value { code: \"a\" }; Field \"label\" of required type \"String!\" was not provided.","locations":[{"line":1,"column":11}]}]})"},
      {"an unknown field in a variable",
       "mutation ($in: NewTaskStatus!) { createTaskStatus(input: $in) { id } }",
       R"({"in":{"code":"a","label":"b","nope":1}})", 200,
       R"({"errors":[{"message":"Variable \"$in\" got invalid value { code: \"a\", label: \"b\", nope: 1 }; Field \"nope\" is not defined by type \"NewTaskStatus\". Did you mean \"code\"?","locations":[{"line":1,"column":11}]}]})"},
      {"an unknown field in a literal",
       R"(mutation { createTaskStatus(input: {code: "a", label: "b", extra: 1}) { id } })", "", 422,
       R"({"errors":[{"message":"Field \"extra\" is not defined by type \"NewTaskStatus\".","locations":[{"line":1,"column":60}]}]})"},
      {"a list element of the wrong type",
       "mutation ($r: [ID!]!) { createMessage(input: {content: \"m\", receivers: $r}) { id } }",
       R"({"r":[2,{"a":1}]})", 200,
       R"({"errors":[{"message":"Variable \"$r\" got invalid value { a: 1 } at \"r[1]\"; ID cannot represent value: { a: 1 }","locations":[{"line":1,"column":11}]}]})"},
      {"a huge list with a bad identifier at its end",
       "mutation ($r: [ID!]!) { createMessage(input: {content: \"m\", receivers: $r}) { id } }",
       "{\"r\":" + huge + "}", 200,
       R"({"data":null,"errors":[{"message":"invalid receiver ID: parsing \"x\": invalid syntax","path":["createMessage"]}]})"},
      {"__typename in an input variable is ignored",
       "mutation ($in: NewTaskStatus!) { createTaskStatus(input: $in) { code label } }",
       R"({"in":{"__typename":"NewTaskStatus","code":"typed","label":"T"}})", 200,
       R"({"data":{"createTaskStatus":{"code":"typed","label":"T"}}})"},
  };
  for (const Case& c : cases) {
    // The admin's token is used throughout, so a refusal here cannot come from missing
    // permissions.
    HttpResponse res = s.Post(c.query, c.variables, s.admin());
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(res.body, c.expected) << c.name;
  }
  // The one message is the seeded one; neither the wrongly typed list nor the huge one may leave a
  // message behind.
  EXPECT_EQ(s.SqlValue("SELECT count(*) FROM messages"), "1");
  // Three refused cases tried to create code "a". Only the seeded "open" and the accepted "typed"
  // may be present.
  EXPECT_EQ(s.SqlValue("SELECT group_concat(code) FROM task_statuses"), "open,typed");
}

}  // namespace
}  // namespace e2e
