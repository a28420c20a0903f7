/*
 * Runs the mutate tool against an in-test domain and checks both its answer and the state it
 * leaves behind. The fixture adds one user and builds contexts holding chosen permission codes;
 * Run packs the mutation text and variables into tool arguments. State is read back through the
 * query resolver, the store or the log, which shows whether a refused or half-finished document
 * changed anything.
 */
#include "mcp/tools/mutate.hpp"

#include <gtest/gtest.h>

#include "mcp/testing/endpoint.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::Value;
using gql::ValueObject;

class MutateTool : public ::testing::Test {
 protected:
  // Emptying the log here keeps whatever adding the user wrote out of the checks the tests make on
  // it.
  MutateTool() : ann_(domain_.AddUser("ann@example.com")) { (void)domain_.TakeLog(); }

  CallToolResult Run(const platform::Context& ctx, std::string mutation, ValueObject variables = {}) {
    ValueObject arguments{{"mutation", Value::String(std::move(mutation))},
                          {"variables", Value::Object(std::move(variables))}};
    return Mutate(ctx, domain_.resolver(), *testing::KuvSchema(), &arguments);
  }
  CallToolResult Run(std::string mutation, ValueObject variables = {}) {
    return Run(Admin(), std::move(mutation), std::move(variables));
  }
  platform::Context Admin() const {
    // Holds three codes and not user:update, a gap the test on attaching codes relies on.
    return testing::Domain::As(ann_, {"task:update", "task:delete", "message:update"});
  }
  std::string Me() const { return std::to_string(ann_.id); }

  std::vector<model::TaskPtr> Tasks() { return *domain_.resolver().Query()->Tasks(Admin()); }

  // Must stay declared before ann_: members are initialized in declaration order, and ann_ is
  // created through the domain.
  testing::Domain domain_;
  models::User ann_;
};

bool StartsWith(const CallToolResult& result, std::string_view prefix) {
  return result.content.at(0).text.starts_with(prefix);
}

TEST_F(MutateTool, RefusalsThatRunNothing) {
  struct Case {
    std::string mutation;
    bool error;
    std::string text;  // a prefix
  };
  // The last two cases are not errors. A document without a mutation operation has nothing to run
  // and gives "null"; a mutation holding just a fragment spread counts as run with no fields and
  // gives "{}", and the deleteTask inside the fragment is not executed.
  const Case cases[] = {
      {"mutation { login(email: \"a\", password: \"b\") { token } }", true, "unknown mutation: login"},
      {"mutation { __typename }", true, "unknown mutation: __typename"},
      {"{ createTaskStatus(input: {code: \"c\", label: \"l\"}) { id } }", true,
       "Mutation parse error: input:1:3: "},
      {"mutation { createTask(input: {title: \"t\", content: \"c\", createdById: \"1\"}) { id } }", true,
       "Mutation parse error: input:"},
      {"{ tasks { id } }", false, "null"},
      {"mutation M { ...F } fragment F on Mutation { deleteTask(id: \"1\") }", false, "{}"},
  };
  for (const Case& c : cases) {
    CallToolResult result = Run(c.mutation);
    EXPECT_EQ(result.is_error, c.error) << c.mutation;
    EXPECT_TRUE(StartsWith(result, c.text)) << c.mutation << "\n" << result.content.at(0).text;
  }
  // An absent text and one that is not a string get the same message.
  for (const ValueObject& arguments : {ValueObject{}, ValueObject{{"mutation", Value::Boolean(true)}}}) {
    CallToolResult result = Mutate(Admin(), domain_.resolver(), *testing::KuvSchema(), &arguments);
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.content.at(0).text, "Missing required 'mutation' parameter");
  }
  // None of the refused or empty runs above may have written a log entry.
  EXPECT_TRUE(domain_.TakeLog().empty());
}

TEST_F(MutateTool, AMissingInputIsReportedBeforeAnyCheck) {
  // The context carries no user, yet the answer is about the input, so that check comes before the
  // permission check. $in has neither a value nor a default and evaluates to null.
  CallToolResult result = Run(platform::Context(),
                              "mutation($in: UpdateTaskInput!) { updateTask(id: \"1\", input: $in) { id } }");
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(result.content.at(0).text, "missing or invalid input for updateTask");
  // A string where an object is due is refused with the same wording as an absent input.
  result = Run("mutation($in: NewTask!) { createTask(input: $in) { id } }", {{"in", Value::String("x")}});
  EXPECT_EQ(result.content.at(0).text, "missing or invalid input for createTask");
}

TEST_F(MutateTool, CreatesAndAnswersWithTheWholeRecord) {
  CallToolResult result = Run("mutation { createTask(input: {title: \"t\", content: \"c\", createdById: \"" +
                              Me() + "\", priority: \"high\"}) { id } }");
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  auto tasks = Tasks();
  // ASSERT guards the index into the list on the next line.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]->priority, "high");
  // The record as the create returned it: creator loaded, no updater.
  EXPECT_TRUE(result.content.at(0).text.starts_with("{\n  \"createTask\": {\n    \"id\": \"" + tasks[0]->id +
                                                    "\",\n"))
      << result.content.at(0).text;

  // Through a variable the non-null members are not enforced: priority arrives empty.
  result =
      Run("mutation($in: NewTask!) { createTask(input: $in) { id } }",
          {{"in", Value::Object({{"title", Value::String("v")}, {"createdById", Value::String(Me())}})}});
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  // The second record exists although its input left out content and priority. The same gap in a
  // literal input would be refused by validation, as variables are not looked at there.
  EXPECT_EQ(Tasks().size(), 2u);

  result = Run("mutation { createNote(input: {title: \"n\", content: \"c\", userId: \"" + Me() +
               "\", serviceId: \"1\"}) { id } }");
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  EXPECT_TRUE(StartsWith(result, "{\n  \"createNote\": {\n    \"id\": ")) << result.content.at(0).text;
}

TEST_F(MutateTool, FieldsRunInOrderAndEarlierChangesStay) {
  // The first field succeeds and the second fails because $in has no value. The answer carries
  // just the error, but the note made before it is still there.
  CallToolResult result =
      Run("mutation($in: NewTask!) { createNote(input: {title: \"n\", content: \"c\", userId: \"" + Me() +
          "\", serviceId: \"1\"}) { id } createTask(input: $in) { id } }");
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(result.content.at(0).text, "missing or invalid input for createTask");
  EXPECT_EQ(domain_.resolver().Query()->Notes(Admin())->size(), 1u);
}

TEST_F(MutateTool, UpdatesAndDeletes) {
  const models::Task task = domain_.store().AddTask("old", ann_.id);
  const std::string id = std::to_string(task.id);
  // An empty string is a value to write, not a sign that the member was left out.
  CallToolResult result = Run("mutation { updateTask(id: \"" + id + "\", input: {title: \"\"}) { id } }");
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  EXPECT_EQ(Tasks().at(0)->title, "");
  result = Run("mutation { updateTask(id: \"" + id + "\", input: {title: null, content: \"x\"}) { id } }");
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  EXPECT_EQ(Tasks().at(0)->title, "");
  EXPECT_EQ(Tasks().at(0)->content, "x");

  // The same user without any codes: the refusal depends on the codes in the context and not on
  // who the user is.
  result = Run(testing::Domain::As(ann_),
               "mutation { updateTask(id: \"" + id + "\", input: {title: \"z\"}) { id } }");
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(result.content.at(0).text, "unauthorized: missing task:update permission");
  // An unquoted number passes validation as an ID, but it evaluates to an integer value and not to
  // a string, so the update refuses it.
  result = Run("mutation { updateTask(id: " + id + ", input: {title: \"z\"}) { id } }");
  EXPECT_TRUE(StartsWith(result, "invalid task ID: ")) << result.content.at(0).text;

  // The fields run in order: the first removes the task and gives true, the second finds nothing
  // and gives false, which is no error. The aliases are needed because results under one response
  // key replace each other.
  result = Run("mutation { a: deleteTask(id: \"" + id + "\") b: deleteTask(id: \"" + id + "\") }");
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  EXPECT_EQ(result.content.at(0).text, "{\n  \"a\": true,\n  \"b\": false\n}");
}

// An agent steered by what it reads cannot make itself an administrator: creates attach only codes its
// session's caller holds.
TEST_F(MutateTool, CreatesAttachOnlyCodesTheCallerHolds) {
  // The caller from Admin() holds the first code and lacks the second. The admin role carries
  // both, the worker role just the first.
  const models::Permission held = domain_.store().AddPermission("task:update");
  const models::Permission other = domain_.store().AddPermission("user:update");
  const std::string admin = std::to_string(domain_.store().AddRole("admin", {held, other}).id);
  const std::string worker = std::to_string(domain_.store().AddRole("worker", {held}).id);
  struct Case {
    std::string mutation;
    bool error;
    std::string text;  // a prefix
  };
  // One code the caller lacks is enough to refuse the whole create, even beside a role that would
  // pass by itself. The last case shows that the worker role alone is accepted.
  const Case cases[] = {
      {"mutation { createUser(input: {email: \"a@example.com\", password: \"pw\", roles: [\"" + worker +
           "\", \"" + admin + "\"]}) { id } }",
       true, "unauthorized: missing user:update permission"},
      {"mutation { createRole(input: {name: \"r\", description: \"\", permissions: [\"" +
           std::to_string(held.id) + "\", \"" + std::to_string(other.id) + "\"]}) { id } }",
       true, "unauthorized: missing user:update permission"},
      {"mutation { createUser(input: {email: \"w@example.com\", password: \"pw\", roles: [\"" + worker +
           "\"]}) { id email } }",
       false, "{\n  \"createUser\": {\n    \"id\": "},
  };
  for (const Case& c : cases) {
    CallToolResult result = Run(c.mutation);
    EXPECT_EQ(result.is_error, c.error) << c.mutation;
    EXPECT_TRUE(StartsWith(result, c.text)) << c.mutation << "\n" << result.content.at(0).text;
  }
  // The counts show that the refused creates left no record: the two roles are those set up above.
  EXPECT_EQ(domain_.store().store().ListUsers()->size(), 2u);  // ann and w@example.com
  EXPECT_EQ(domain_.store().store().ListRoles()->size(), 2u);
  const std::vector<std::string> log = domain_.TakeLog();
  // One entry for three attempts, so the refusals are not logged as creations.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].ends_with(" ann@example.com CREATE_USER w@example.com\n")) << log[0];
}

TEST_F(MutateTool, ListMembersTakeOnlyTexts) {
  const models::User bob = domain_.AddUser("bob@example.com");
  // The receiver's id is written without quotes and arrives as an integer. It is dropped from the
  // list without an error, and the message is created with no receivers.
  CallToolResult result = Run("mutation { createMessage(input: {content: \"hi\", receivers: [" +
                              std::to_string(bob.id) + "]}) { id } }");
  ASSERT_FALSE(result.is_error) << result.content.at(0).text;
  EXPECT_NE(result.content.at(0).text.find("\"receivers\": [],"), std::string::npos)
      << result.content.at(0).text;
}

}  // namespace
}  // namespace mcp::tools
