/*
 * Reads a seeded server through GraphQL queries and compares the answers with expected JSON. A
 * table covers the query fields with their id and access errors. The other tests change the
 * database directly with SQL, to remove a token's user or to leave a note without its user, or
 * send documents that must be rejected before execution. Besides the response, some tests search
 * the server's standard output, where a successful read leaves a line, to tell whether a field
 * really ran.
 */
#include <gtest/gtest.h>

#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

// Each of the sixteen fields: its main path, its identifier errors and its access error.
const QueryRow
    kRows
        [] =
            {
                {"users with their roles", Caller::kBob,
                 "{ users { id email roles { name permissions { code } } createdAt updatedAt } }",
                 R"({"data":{"users":[{"id":"1","email":"admin@example.com","roles":[{"name":"admin","permissions":[]}],"createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"},{"id":"2","email":"bob@example.com","roles":[{"name":"member","permissions":[]}],"createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"},{"id":"3","email":"carol@example.com","roles":[],"createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"}]}})"},
                {"user with its roles' permissions", Caller::kAdmin,
                 R"({ user(id: "2") { email roles { id name description permissions { id } } } })",
                 R"({"data":{"user":{"email":"bob@example.com","roles":[{"id":"2","name":"member","description":"no rights","permissions":[]}]}}})"},
                {"user: identifier errors", Caller::kAdmin,
                 R"({ a: user(id: "abc") { id } b: user(id: 4294967296) { id } c: user(id: 99) { id } d: user(id: 3) { email } })",
                 R"({"data":{"a":null,"b":null,"c":null,"d":{"email":"carol@example.com"}},"errors":[{"message":"invalid user ID: parsing \"abc\": invalid syntax","path":["a"]},{"message":"invalid user ID: parsing \"4294967296\": value out of range","path":["b"]},{"message":"user not found: record not found","path":["c"]}]})"},
                {"notes with user and service", Caller::kAdmin,
                 "{ notes { id title content userId user { email } serviceId service { name } createdAt "
                 "updatedAt } }",
                 R"({"data":{"notes":[{"id":"1","title":"note","content":"text","userId":"1","user":{"email":"admin@example.com"},"serviceId":"1","service":{"name":"Platform"},"createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"}]}})"},
                {"note and a missing one", Caller::kAdmin,
                 R"({ note(id: 1) { title user { id } } missing: note(id: 2) { id } })",
                 R"({"data":{"note":{"title":"note","user":{"id":"1"}},"missing":null},"errors":[{"message":"note not found: record not found","path":["missing"]}]})"},
                {"roles with permissions", Caller::kAdmin, "{ roles { name permissions { code } } }",
                 R"({"data":{"roles":[{"name":"admin","permissions":[{"code":"user:update"},{"code":"user:delete"},{"code":"note:update"},{"code":"note:delete"},{"code":"role:update"},{"code":"role:delete"},{"code":"permission:update"},{"code":"permission:delete"},{"code":"service:update"},{"code":"service:delete"},{"code":"task:update"},{"code":"task:delete"},{"code":"taskstatus:update"},{"code":"taskstatus:delete"},{"code":"message:update"},{"code":"message:delete"}]},{"name":"member","permissions":[]}]}})"},
                {"role", Caller::kAdmin, R"({ role(id: 1) { id name description } r: role(id: "x") { id } })",
                 R"({"data":{"role":{"id":"1","name":"admin","description":"all rights"},"r":null},"errors":[{"message":"invalid role ID: parsing \"x\": invalid syntax","path":["r"]}]})"},
                {"permissions", Caller::kAdmin, "{ permissions { id } }", R"({"data":{"permissions":[{"id":"1"},{"id":"2"},{"id":"3"},{"id":"4"},{"id":"5"},{"id":"6"},{"id":"7"},{"id":"8"},{"id":"9"},{"id":"10"},{"id":"11"},{"id":"12"},{"id":"13"},{"id":"14"},{"id":"15"},{"id":"16"}]}})"},
                {"permission", Caller::kAdmin,
                 R"({ permission(id: 11) { id code description } p: permission(id: 17) { id } })",
                 R"({"data":{"permission":{"id":"11","code":"task:update","description":""},"p":null},"errors":[{"message":"permission not found: record not found","path":["p"]}]})"},
                {"services with creator, participants and tasks", Caller::kAdmin,
                 "{ services { id name description createdById createdBy { email } participants { email } "
                 "tasks { title } createdAt } }",
                 R"({"data":{"services":[{"id":"1","name":"Platform","description":"core","createdById":"1","createdBy":{"email":"admin@example.com"},"participants":[{"email":"bob@example.com"}],"tasks":[{"title":"first"}],"createdAt":"2024-05-01 12:00:00 +0000 UTC"}]}})"},
                {"service", Caller::kAdmin,
                 R"({ service(id: 1) { name tasks { id status { code } } } s: service(id: 2) { id } })",
                 R"({"data":{"service":{"name":"Platform","tasks":[{"id":"1","status":null}]},"s":null},"errors":[{"message":"service not found: record not found","path":["s"]}]})"},
                {"tasks with every field", Caller::kAdmin,
                 "{ tasks { id title content createdById createdBy { email } updatedById updatedBy { email } "
                 "assigneeId assignee { email } statusId status { code label } dueDate priority createdAt "
                 "updatedAt } }",
                 R"({"data":{"tasks":[{"id":"1","title":"first","content":"do it","createdById":"1","createdBy":{"email":"admin@example.com"},"updatedById":"1","updatedBy":{"email":"admin@example.com"},"assigneeId":"2","assignee":{"email":"bob@example.com"},"statusId":"1","status":{"code":"open","label":"Open"},"dueDate":"2024-06-01T00:00:00Z","priority":"high","createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"},{"id":"2","title":"second","content":"","createdById":"1","createdBy":{"email":"admin@example.com"},"updatedById":"1","updatedBy":{"email":"admin@example.com"},"assigneeId":null,"assignee":null,"statusId":null,"status":null,"dueDate":null,"priority":"low","createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"}]}})"},
                {"task", Caller::kBob,
                 R"({ task(id: 2) { title assignee { id } status { id } } t: task(id: -1) { id } })",
                 R"({"data":{"task":{"title":"second","assignee":null,"status":null},"t":null},"errors":[{"message":"invalid task ID: parsing \"-1\": invalid syntax","path":["t"]}]})"},
                {"task statuses with their tasks", Caller::kAdmin,
                 "{ taskStatuses { id code label tasks { title } createdAt } }",
                 R"({"data":{"taskStatuses":[{"id":"1","code":"open","label":"Open","tasks":[{"title":"first"}],"createdAt":"2024-05-01 12:00:00 +0000 UTC"}]}})"},
                {"task status", Caller::kAdmin,
                 R"({ taskStatus(id: 1) { code } s: taskStatus(id: 2) { code } })",
                 R"({"data":{"taskStatus":{"code":"open"},"s":null},"errors":[{"message":"task status not found: record not found","path":["s"]}]})"},
                {"messages with sender and receivers", Caller::kAdmin,
                 "{ messages { id senderId sender { email } content sentAt receivers receiverObjects { email "
                 "} createdAt updatedAt } }",
                 R"({"data":{"messages":[{"id":"1","senderId":"1","sender":{"email":"admin@example.com"},"content":"hello","sentAt":"2024-05-01 12:00:00 +0000 UTC","receivers":["2"],"receiverObjects":[{"email":"bob@example.com"}],"createdAt":"2024-05-01 12:00:00 +0000 UTC","updatedAt":"2024-05-01 12:00:00 +0000 UTC"}]}})"},
                {"message", Caller::kAdmin,
                 R"({ message(id: 1) { content receivers } m: message(id: 2) { id } })",
                 R"({"data":{"message":{"content":"hello","receivers":["2"]},"m":null},"errors":[{"message":"message not found: record not found","path":["m"]}]})"},
                {"without a caller: a list field nulls data, each field has its error", Caller::kNone,
                 R"({ users { id } task(id: 1) { id } })",
                 R"({"data":null,"errors":[{"message":"unauthorized: authentication required","path":["users"]},{"message":"unauthorized: authentication required","path":["task"]}]})"},
                {"without a caller: a single field is null by itself", Caller::kNone,
                 R"({ __typename task(id: 1) { id } })",
                 R"({"data":{"__typename":"Query","task":null},"errors":[{"message":"unauthorized: authentication required","path":["task"]}]})"},
};

// Ids pass two checks. The GraphQL type accepts strings and integers, and the field then parses
// the value: 4294967296 is 2 to the power of 32 and is reported as out of range, while -1 is
// invalid syntax because a sign is not accepted. The table also pins how deep related records are
// filled: inside users the admin role shows empty permissions although the roles row lists
// sixteen, and inside service a task's status is null although the tasks row shows it as open.
TEST(GraphqlQuery, EachFieldAnswersAsTheSchemaSays) {
  SeededServer s;
  // The rows contain queries alone, so none needs an id made by an earlier one, and they can share
  // a server. The expected ids and texts come from the seed; a change to the seed has to be
  // carried into this table.
  for (const QueryRow& row : kRows) {
    HttpResponse res = s.Post(row.query, "", s.Token(row.caller));
    // Field errors leave the status at 200. How much data survives depends on the field: an error
    // in the list field users makes the whole data member null, while an error in task leaves null
    // at task and keeps its siblings.
    EXPECT_EQ(res.status, 200) << row.name;
    // Both bodies go through SortedErrors before they are compared, since GraphQL lets the fields
    // of a query run in any order. The mutation table compares raw bodies instead, as mutation
    // fields run one after another.
    EXPECT_EQ(SortedErrors(res.body), SortedErrors(row.expected)) << row.name;
  }
  // Each successful read logged one line; failed ones none.
  const std::string out = s.server().process().Stdout();
  // List reads are logged with the word all in the place where single reads show the id.
  EXPECT_NE(out.find(" bob@example.com QUERY_USERS all\n"), std::string::npos) << out;
  // This line comes from field d of the row with the identifier errors. Fields a, b and c of the
  // same document fail, and d is still logged.
  EXPECT_NE(out.find(" admin@example.com QUERY_USER 3\n"), std::string::npos) << out;
  // An id that cannot be parsed is turned down before the read is logged.
  EXPECT_EQ(out.find("QUERY_USER abc"), std::string::npos) << out;
}

// A token alone is not enough to be a caller: its user must still exist when the request arrives.
// The test uses one token before and after its user is deleted, so the deletion is the only thing
// that differs.
TEST(GraphqlQuery, ATokenWhoseUserIsGoneHasNoCaller) {
  SeededServer s;
  // The login has to come before the deletion, as it needs the user's row. In the table above no
  // seeded note, task, service or message refers to user 3, so removing her leaves those records
  // complete.
  const std::string carol = s.Login("carol@example.com");
  // Shows that the token works at first. Without this check, the refusal further down could just
  // as well come from a token that was never accepted.
  EXPECT_EQ(s.Graphql("{ user(id: 3) { email } }", "", carol),
            R"({"data":{"user":{"email":"carol@example.com"}}})");
  // Deleted from outside the server, as from an operator's shell: the next request asks the file again.
  s.Sql("DELETE FROM users WHERE id = 3;");
  // The answer is the same as for a request without a token; the client is not told that the user
  // is missing.
  EXPECT_EQ(
      s.Graphql("{ users { id } }", "", carol),
      R"({"data":null,"errors":[{"message":"unauthorized: authentication required","path":["users"]}]})");
  // The failed lookup appears in the output with its SQL, and with the placeholder in place of the
  // id. It shows that the server asked the database for the user on this request and did not rely
  // on what it knew from the earlier one.
  EXPECT_NE(
      s.server().process().Stdout().find(
          "db: record not found | SELECT u.id, u.email, u.password, u.created_at, u.updated_at FROM users u "
          "WHERE u.id = ?\n"),
      std::string::npos)
      << s.server().process().Stdout();
  // Other tokens keep working. The first 28 characters reach exactly to the closing brace after
  // the first user's id, so the check does not depend on the rest of the list.
  EXPECT_EQ(s.Graphql("{ users { id } }", "", s.bob()).substr(0, 28), R"({"data":{"users":[{"id":"1"})");
}

// When a required related record is missing, the null moves up to the nearest place where the
// schema allows one. The two queries show the two outcomes for the same broken note.
TEST(GraphqlQuery, AMissingRelatedRecordPropagatesItsNull) {
  SeededServer s;
  // User 99 does not exist, while service 1 does, so the user is the one broken link. The row is
  // written with SQL directly because the test needs a note in this state.
  s.Sql("INSERT INTO notes(id, title, content, user_id, service_id) VALUES (2, 'orphan', '', 99, 1);");
  // Nothing between the user and the root may be null here: the note, the list and the notes field
  // are all required. So data itself becomes null and the valid tasks are lost with it. Index 1 in
  // the path is the second note, counted from 0.
  EXPECT_EQ(
      s.Graphql("{ tasks { id } notes { id user { id } } }", "", s.admin()),
      R"({"data":null,"errors":[{"message":"the requested element is null which the schema does not allow","path":["notes",1,"user"]}]})");
  // The single note field may be null, so the null stops there and task 1 is still delivered. The
  // path has no index, as no list is involved.
  EXPECT_EQ(
      s.Graphql("{ note(id: 2) { id user { email } service { name } } task(id: 1) { id } }", "", s.admin()),
      R"({"data":{"note":null,"task":{"id":"1"}},"errors":[{"message":"the requested element is null which the schema does not allow","path":["note","user"]}]})");
}

// Covers both ways to fail before any field runs. An error in the document gives 422, and an error
// in the variables of a valid document gives 200. In both cases the body has errors but no data
// member, unlike a field error, which comes with data.
TEST(GraphqlQuery, DocumentsThatFailValidationRunNothing) {
  SeededServer s;
  struct Case {
    // Also serves as the label in failure messages; two cases share the same query and differ in
    // their variables.
    const char* query;
    const char* variables;
    int status;
    const char* expected;
  };
  // Columns count from 1 and point at the cause: nope starts at column 14, the value true at
  // column 12. For variables the position is that of the declaration, so $id gives column 8
  // whether its value is wrong or absent.
  const Case cases[] = {
      {"{ users { id nope } }", "", 422,
       R"({"errors":[{"message":"Cannot query field \"nope\" on type \"User\".","locations":[{"line":1,"column":14}]}]})"},
      {"{ task(id: true) { id } }", "", 422,
       R"({"errors":[{"message":"ID cannot represent a non-string and non-integer value: true","locations":[{"line":1,"column":12}]}]})"},
      {"query ($id: ID!) { task(id: $id) { id } }", R"({"id":{"x":1}})", 200,
       R"({"errors":[{"message":"Variable \"$id\" got invalid value { x: 1 }; ID cannot represent value: { x: 1 }","locations":[{"line":1,"column":8}]}]})"},
      {"query ($id: ID!) { task(id: $id) { id } }", "{}", 200,
       R"({"errors":[{"message":"Variable \"$id\" of required type \"ID!\" was not provided.","locations":[{"line":1,"column":8}]}]})"},
  };

  for (const Case& c : cases) {
    // Sent as the admin, so that an access error cannot take the place of the expected one.
    HttpResponse res = s.Post(c.query, c.variables, s.admin());
    EXPECT_EQ(res.status, c.status) << c.query;
    // Each case yields a single error, so the raw bodies can be compared without sorting.
    EXPECT_EQ(res.body, c.expected) << c.query;
  }
  // Three of the four cases ask for task. A line with this word would mean that the field had run
  // in spite of the rejected document or variables.
  EXPECT_EQ(s.server().process().Stdout().find("QUERY_TASK"), std::string::npos);
}

}  // namespace
}  // namespace e2e
