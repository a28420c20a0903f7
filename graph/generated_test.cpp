/*
 * Runs GraphQL documents against an executable schema whose resolvers work on records in memory,
 * and compares the JSON answers word for word. A test fills the shared Data, the Fixture runs a
 * document, the fakes read or echo the records, and mutations that are faked log their names in
 * Data. A second fixture skips the request path and calls the decoders, plans and field contexts
 * directly with raw values that validation would refuse. Because the fakes hold references into
 * the root's Data, the root has to live as long as the schema that uses it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "graph/generated_context.hpp"
#include "platform/graphql/execution/testing/fake_schema.hpp"
#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/validation/validate.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/coercion/operation.hpp"
#include "platform/graphql/coercion/variables.hpp"

namespace graph {
namespace {

using platform::Error;
using platform::Result;
using platform::graphql::testing::RunOptions;
using platform::graphql::testing::RunQuery;

// ---- A resolver root over records held in memory
// -----------------------------------------------------------

model::User MakeUser(std::string id, std::string email) {
  // 1714564800 seconds at offset 0 is 2024-05-01 12:00:00 UTC, the text the timestamp test expects
  // for createdAt of a creator. Both times of every user made here are this one.
  const model::Timestamp may1(platform::Time::FromOffset(1714564800, 0, 0));
  return {std::move(id), std::move(email), {}, may1, may1};
}

// A task and the related records it borrows, kept together as a conversion keeps them; edit changes
// the task before it is handed out (a copy of it would borrow from a block that goes with the pointer).
model::TaskPtr MakeTask(std::string id, std::string title, std::optional<std::string> status = std::nullopt,
                        const std::function<void(model::Task&)>& edit = {}) {
  // Puts the task and the records it points to in one allocation, so they live and die together.
  struct Made {
    model::Task task;
    model::User creator;
    model::TaskStatus status;
  };
  // The block is on the heap before any pointer into it is taken, so the addresses stored below
  // stay valid when the owning pointer is copied or moved.
  auto made = std::make_shared<Made>();
  model::Task& t = made->task;
  t.id = std::move(id);
  t.title = std::move(title);
  made->creator = MakeUser("1", "ann@example.com");
  t.created_by_id = "1";
  // Borrows the sibling member; the task does not own its creator. updated_by points to the same
  // user.
  t.created_by = &made->creator;
  t.updated_by_id = "1";
  t.updated_by = t.created_by;
  // Without a status the task's pointer stays null, which a query shows as "status":null. The
  // spare status member of the block is then simply not referred to.
  if (status) {
    // The times are left at their defaults and are written as 0001-01-01 00:00:00 +0000 UTC.
    made->status = model::TaskStatus{"7", *status, "Label", {}, {}, {}};
    t.status_id = "7";
    t.status = &made->status;
  }
  t.priority = "high";
  // Runs last, so an edit overrides the defaults above; CreateTask, for example, replaces the
  // priority "high" with the one it was sent.
  if (edit) edit(t);
  // The aliasing constructor: the result points at the task but shares ownership of the whole
  // block, so creator and status stay alive as long as a task pointer does.
  return model::TaskPtr(made, &t);
}

// State shared by a test and the fakes. Tests may replace the records between runs, since the
// fakes read them at each call. A null task_stream makes taskCreated refuse, and calls keeps the
// names of the mutations in the order they ran.
struct Data {
  std::vector<model::UserPtr> users;
  std::vector<model::TaskPtr> tasks;
  std::vector<model::NotePtr> notes;
  std::vector<model::ServicePtr> services;
  std::shared_ptr<TaskStream> task_stream;
  std::vector<std::string> calls;
};

// Returns the first record with the id, skipping null entries, or an error such as "task not
// found: record not found". The id "fault" throws before the search, which lets a document ask for
// an exception instead of an ordinary error.
template <class Ptr>
Result<Ptr> FindById(const std::vector<Ptr>& records, std::string_view id, const char* what) {
  if (id == "fault") throw std::runtime_error("operation fault");
  for (const auto& r : records) {
    if (r != nullptr && r->id == id) return r;
  }
  return Error(std::string(what) + " not found: record not found");
}

// Answers for operations that have no fake behaviour. A test that reaches one by mistake sees this
// text in its response rather than an empty success.
Error NotFaked() { return Error("not in the fake"); }

// Holds a reference to the root's Data, not a copy, so changes made after the schema was built are
// seen, and the root must outlive each resolver.
class FakeQuery final : public QueryResolver {
 public:
  explicit FakeQuery(Data& d) : d_(d) {}
  Result<std::vector<model::UserPtr>> Users(const Context&) const override { return d_.users; }
  Result<model::UserPtr> User(const Context&, std::string_view id) const override {
    return FindById(d_.users, id, "user");
  }
  Result<std::vector<model::NotePtr>> Notes(const Context&) const override { return d_.notes; }
  Result<model::NotePtr> Note(const Context&, std::string_view id) const override {
    return FindById(d_.notes, id, "note");
  }
  Result<std::vector<model::RolePtr>> Roles(const Context&) const override { return NotFaked(); }
  Result<model::RolePtr> Role(const Context&, std::string_view) const override { return NotFaked(); }
  Result<std::vector<model::PermissionPtr>> Permissions(const Context&) const override { return NotFaked(); }
  Result<model::PermissionPtr> Permission(const Context&, std::string_view) const override {
    return NotFaked();
  }
  Result<std::vector<model::ServicePtr>> Services(const Context&) const override { return d_.services; }
  Result<model::ServicePtr> Service(const Context&, std::string_view) const override { return NotFaked(); }
  Result<std::vector<model::TaskPtr>> Tasks(const Context&) const override {
    // A list field has no id argument to ask for a fault with, so a first task with the id "fault"
    // does it. The null check is needed because one test puts null entries in the list.
    if (!d_.tasks.empty() && d_.tasks.front() != nullptr && d_.tasks.front()->id == "fault") {
      throw std::runtime_error("list fault");
    }
    return d_.tasks;
  }
  Result<model::TaskPtr> Task(const Context&, std::string_view id) const override {
    // A success holding a null pointer, unlike the error FindById gives for an unknown id: the
    // response has "task":null and no errors entry.
    if (id == "absent") return model::TaskPtr();
    return FindById(d_.tasks, id, "task");
  }
  Result<std::vector<model::TaskStatusPtr>> TaskStatuses(const Context&) const override { return NotFaked(); }
  Result<model::TaskStatusPtr> TaskStatus(const Context&, std::string_view) const override {
    return NotFaked();
  }
  Result<std::vector<model::MessagePtr>> Messages(const Context&) const override { return NotFaked(); }
  Result<model::MessagePtr> Message(const Context&, std::string_view) const override { return NotFaked(); }

 private:
  Data& d_;
};

// The mutations echo what they were given, so a response shows exactly what the decoders made.
class FakeMutation final : public MutationResolver {
 public:
  explicit FakeMutation(Data& d) : d_(d) {}
  // Joins both arguments into the token, so one selected field shows how each was decoded: "a@b"
  // and the JSON number 12 give "a@b|12".
  Result<model::AuthPayloadPtr> Login(const Context&, std::string_view email,
                                      std::string_view password) const override {
    Called("Login");
    return std::make_shared<const model::AuthPayload>(
        model::AuthPayload{std::string(email) + "|" + std::string(password),
                           std::make_shared<const model::User>(MakeUser("1", std::string(email)))});
  }
  // Each decoded role id becomes a role with that id, so selecting roles { id } shows the order
  // and the repeats of the list.
  Result<model::UserPtr> CreateUser(const Context&, const model::NewUser& in) const override {
    Called("CreateUser");
    model::User u = MakeUser("9", in.email);
    for (const auto& role : in.roles) u.roles.push_back({role, "r", "", {}});
    return std::make_shared<const model::User>(std::move(u));
  }
  Result<model::UserPtr> UpdateUser(const Context&, std::string_view id,
                                    const model::UpdateUserInput& in) const override {
    Called("UpdateUser");
    model::User u = MakeUser(std::string(id), in.email.value_or("<none>"));
    for (const auto& role : in.roles) u.roles.push_back({role, "r", "", {}});
    return std::make_shared<const model::User>(std::move(u));
  }
  // The id picks the outcome: "0" is an error, "1" gives true, and any other id gives false
  // without an error.
  Result<bool> DeleteUser(const Context&, std::string_view id) const override {
    Called("DeleteUser");
    if (id == "0") return Error("unauthorized: missing user:delete permission");
    return id == "1";
  }
  Result<model::NotePtr> CreateNote(const Context&, const model::NewNote&) const override {
    Called("CreateNote");
    return model::NotePtr();  // no record and no error
  }
  Result<model::NotePtr> UpdateNote(const Context&, std::string_view,
                                    const model::UpdateNoteInput&) const override {
    return NotFaked();
  }
  Result<bool> DeleteNote(const Context&, std::string_view) const override { return NotFaked(); }
  Result<model::RolePtr> CreateRole(const Context&, const model::NewRole&) const override {
    return NotFaked();
  }
  Result<model::RolePtr> UpdateRole(const Context&, std::string_view,
                                    const model::UpdateRoleInput&) const override {
    return NotFaked();
  }
  Result<bool> DeleteRole(const Context&, std::string_view) const override { return NotFaked(); }
  Result<model::PermissionPtr> CreatePermission(const Context&, const model::NewPermission&) const override {
    return NotFaked();
  }
  Result<model::PermissionPtr> UpdatePermission(const Context&, std::string_view,
                                                const model::UpdatePermissionInput&) const override {
    return NotFaked();
  }
  Result<bool> DeletePermission(const Context&, std::string_view) const override { return NotFaked(); }
  // Participant ids come back as users with those ids and empty emails. created_by is left alone,
  // so documents sent to this fake should not select createdBy.
  Result<model::ServicePtr> CreateService(const Context&, const model::NewService& in) const override {
    Called("CreateService");
    model::Service s;
    s.id = "3";
    s.name = in.name;
    s.description = in.description;
    s.created_by_id = in.created_by_id;
    for (const auto& p : in.participants) s.participants.push_back(MakeUser(p, ""));
    return std::make_shared<const model::Service>(std::move(s));
  }
  Result<model::ServicePtr> UpdateService(const Context&, std::string_view,
                                          const model::UpdateServiceInput&) const override {
    return NotFaked();
  }
  Result<bool> DeleteService(const Context&, std::string_view) const override { return NotFaked(); }
  // The lambda may capture in by reference because MakeTask runs it before returning. It replaces
  // created_by_id only; created_by still points to the user "1" that MakeTask made.
  Result<model::TaskPtr> CreateTask(const Context&, const model::NewTask& in) const override {
    Called("CreateTask");
    return MakeTask("5", in.title, std::nullopt, [&](model::Task& t) {
      t.content = in.content;
      t.created_by_id = in.created_by_id;
      t.assignee_id = in.assignee_id;
      t.status_id = in.status_id;
      t.due_date = in.due_date;
      t.priority = in.priority;
    });
  }
  Result<model::TaskPtr> UpdateTask(const Context&, std::string_view id,
                                    const model::UpdateTaskInput& in) const override {
    Called("UpdateTask");
    return MakeTask(std::string(id), in.title.value_or("<none>"), std::nullopt, [&](model::Task& t) {
      t.content = in.content.value_or("<none>");
      t.created_by_id = in.created_by_id.value_or("<none>");
      t.assignee_id = in.assignee_id;
      t.status_id = in.status_id;
      t.due_date = in.due_date;
      t.priority = in.priority.value_or("<none>");
    });
  }
  Result<bool> DeleteTask(const Context&, std::string_view) const override { return NotFaked(); }
  Result<model::TaskStatusPtr> CreateTaskStatus(const Context&, const model::NewTaskStatus&) const override {
    return NotFaked();
  }
  Result<model::TaskStatusPtr> UpdateTaskStatus(const Context&, std::string_view,
                                                const model::UpdateTaskStatusInput&) const override {
    return NotFaked();
  }
  Result<bool> DeleteTaskStatus(const Context&, std::string_view) const override { return NotFaked(); }
  Result<model::MessagePtr> CreateMessage(const Context&, const model::NewMessage&) const override {
    return NotFaked();
  }
  // receivers is a plain list, not an optional one, so an absent list and a null list both come
  // back as [].
  Result<model::MessagePtr> UpdateMessage(const Context&, std::string_view id,
                                          const model::UpdateMessageInput& in) const override {
    Called("UpdateMessage");
    model::Message m;
    m.id = std::string(id);
    m.content = in.content.value_or("<none>");
    m.receivers = in.receivers;
    return std::make_shared<const model::Message>(std::move(m));
  }
  Result<bool> DeleteMessage(const Context&, std::string_view) const override { return NotFaked(); }

 private:
  // Const, like the resolver methods that call it. It can still append because d_ is a reference,
  // and constness of the object does not reach what it refers to.
  void Called(std::string name) const { d_.calls.push_back(std::move(name)); }
  Data& d_;
};

class FakeSubscription final : public SubscriptionResolver {
 public:
  explicit FakeSubscription(Data& d) : d_(d) {}
  Result<std::shared_ptr<TaskStream>> TaskCreated(const Context&) const override {
    // A null stream stands for a refused subscription. The error comes before any event, so the
    // response has no data entry.
    if (d_.task_stream == nullptr) return Error("unauthorized: authentication required");
    return d_.task_stream;
  }
  Result<std::shared_ptr<TaskStream>> TaskUpdated(const Context&) const override { return NotFaked(); }
  Result<std::shared_ptr<TaskStream>> TaskDeleted(const Context&) const override { return NotFaked(); }
  Result<std::shared_ptr<MessageStream>> MessageAdded(const Context&) const override { return NotFaked(); }

 private:
  Data& d_;
};

// Makes a new resolver for each call, but they all refer to the one data member, so what a
// mutation logs can be read by the test afterwards.
class FakeRoot final : public ResolverRoot {
 public:
  Data data;
  std::unique_ptr<MutationResolver> Mutation() override { return std::make_unique<FakeMutation>(data); }
  std::unique_ptr<QueryResolver> Query() override { return std::make_unique<FakeQuery>(data); }
  std::unique_ptr<SubscriptionResolver> Subscription() override {
    return std::make_unique<FakeSubscription>(data);
  }
};

struct Fixture {
  Fixture() : root(std::make_shared<FakeRoot>()), schema(NewExecutableSchema({.resolvers = root})) {}
  // Runs one document to a single response text. Empty variables mean that the document uses none.
  std::string Run(std::string_view document, std::string variables = "") {
    RunOptions options;
    options.variables_json = std::move(variables);
    return RunQuery(*schema, document, options);
  }
  // Declared before schema because members are initialised in declaration order and schema is
  // built from root. The test keeps this pointer to reach data.
  std::shared_ptr<FakeRoot> root;
  std::shared_ptr<gql::ExecutableSchema> schema;
};

// One row of a table test: name is printed when the comparison fails, and expected is the exact
// response text, including key order.
struct Case {
  const char* name;
  const char* document;
  const char* variables;
  const char* expected;
};

// ---- Results, objects and null propagation
// ------------------------------------------------------------------

TEST(Binding, ResultsAndNullPropagation) {
  Fixture f;
  Data& d = f.root->data;
  // Two users, so that aliases and lists show their order.
  d.users = {std::make_shared<const model::User>(MakeUser("1", "ann@example.com")),
             std::make_shared<const model::User>(MakeUser("2", "bob@example.com"))};
  d.tasks = {MakeTask("1", "first", "open"), MakeTask("2", "Q\"\\\n\t\x01 é/")};
  // Has the ids of a user and a service but null pointers for both. Inside the notes list the
  // missing user takes the null all the way up to data; under the single note field, which is
  // nullable, the missing service stops at "note":null and users is still answered.
  model::Note orphan{"4", "orphan", "c", "99", nullptr, "5", nullptr, {}, {}};
  d.notes = {std::make_shared<const model::Note>(orphan)};
  model::Service service;
  service.id = "3";
  // Static because the service only borrows its creator: copying the service copies the pointer,
  // and the user has to be there when the query is run.
  static const model::User nobody = MakeUser("0", "");
  service.created_by = &nobody;
  d.services = {std::make_shared<const model::Service>(service)};

  // All rows run in order on one fixture, so they share its records and its call log.
  const Case cases[] = {
      {"list with nested objects, a missing status is null",
       "{ tasks { id title createdBy { email } status { code } } }", "",
       R"({"data":{"tasks":[{"id":"1","title":"first","createdBy":{"email":"ann@example.com"},"status":{"code":"open"}},{"id":"2","title":"Q\"\\\n\t\u0001 é/","createdBy":{"email":"ann@example.com"},"status":null}]}})"},
      {"request order kept under aliases", "{ b: users { id } a: tasks { id } }", "",
       R"({"data":{"b":[{"id":"1"},{"id":"2"}],"a":[{"id":"1"},{"id":"2"}]}})"},
      {"a missing non-null user nulls the note and the list up to data", "{ notes { id user { id } } }", "",
       R"({"data":null,"errors":[{"message":"the requested element is null which the schema does not allow","path":["notes",0,"user"]}]})"},
      {"a nullable single field takes the null by itself",
       R"({ note(id: "4") { service { id } } users { id } })", "",
       R"({"data":{"note":null,"users":[{"id":"1"},{"id":"2"}]},"errors":[{"message":"the requested element is null which the schema does not allow","path":["note","service"]}]})"},
      {"operation error at the alias, single field", R"({ t: task(id: "8") { id } })", "",
       R"({"data":{"t":null},"errors":[{"message":"task not found: record not found","path":["t"]}]})"},
      {"no record and no error: null without an error", R"({ task(id: "absent") { id } })", "",
       R"({"data":{"task":null}})"},
      {"fault in an operation of a nullable field", R"({ task(id: "fault") { id } users { id } })", "",
       R"({"data":{"task":null,"users":[{"id":"1"},{"id":"2"}]},"errors":[{"message":"internal system error","path":["task"]}]})"},
      {"empty lists, absent optionals, the empty creator",
       "{ services { description createdBy { id email } participants { id } tasks { id } } }", "",
       R"({"data":{"services":[{"description":null,"createdBy":{"id":"0","email":""},"participants":[],"tasks":[]}]}})"},
      {"typename, fragments, skip and defer",
       R"({ __typename tasks { __typename ... on Task { id } ...F @defer title @skip(if: true) } } fragment F on Task { priority })",
       "",
       R"({"data":{"__typename":"Query","tasks":[{"__typename":"Task","id":"1","priority":"high"},{"__typename":"Task","id":"2","priority":"high"}]}})"},
      {"every field skipped", "{ users @skip(if: true) { id } }", "", R"({"data":{}})"},
      {"a mutation with no record and no error",
       R"(mutation { createNote(input: {title: "t", content: "c", userId: 1, serviceId: 2}) { id } })", "",
       R"({"data":null,"errors":[{"message":"the requested element is null which the schema does not allow","path":["createNote"]}]})"},
      {"a later mutation field runs after a failure",
       R"(mutation { a: deleteUser(id: 0) b: deleteUser(id: 1) __typename })", "",
       R"({"data":null,"errors":[{"message":"unauthorized: missing user:delete permission","path":["a"]}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Run(c.document, c.variables), c.expected) << c.name;
  // DeleteUser appears twice although the first one failed and data came out null: the remaining
  // mutation fields still run after an error. The queries leave no trace because only mutations
  // are logged.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"CreateNote", "DeleteUser", "DeleteUser"}));
}

TEST(Binding, ListElementsNullAndFaults) {
  Fixture f;
  Data& d = f.root->data;
  // The null sits in the middle to show that the error path carries the index, here 1, and that a
  // null element does not merely shorten the list but takes data with it.
  d.tasks = {MakeTask("1", "a"), nullptr, MakeTask("3", "c")};
  EXPECT_EQ(
      f.Run("{ tasks { id } }"),
      R"({"data":null,"errors":[{"message":"the requested element is null which the schema does not allow","path":["tasks",1]}]})");
  // The resolver itself throws, so the path ends at "tasks" with no index. The exception's text
  // "list fault" must not reach the response, which says "internal system error" instead.
  d.tasks = {MakeTask("fault", "a")};
  EXPECT_EQ(f.Run("{ tasks { id } }"),
            R"({"data":null,"errors":[{"message":"internal system error","path":["tasks"]}]})");
}

// The middleware wraps the reading of each field. Paths use the alias ("by", not "createdBy") and
// list positions as numbers; the position itself, /tasks/0, gets no call of its own, only the
// fields under it do.
TEST(Binding, AFieldMiddlewareSeesEveryFieldAtItsPath) {
  Fixture f;
  f.root->data.tasks = {MakeTask("1", "a", "open")};
  std::vector<std::string> seen;
  RunOptions options;
  options.field_middleware = [&seen](const Context& ctx, const gql::FieldReader& next) {
    std::string path;
    // A segment is either a response name or a list index held as int64_t, so both kinds are
    // turned into text.
    for (const auto& segment : gql::GetPath(ctx)) {
      path +=
          "/" + (std::holds_alternative<std::string>(segment) ? std::get<std::string>(segment)
                                                              : std::to_string(std::get<int64_t>(segment)));
    }
    seen.push_back(path);
    // The value must be asked for and passed on, or the field would have no result. The path is
    // noted first, which is why a parent comes before its children in seen.
    return next(ctx);
  };
  EXPECT_EQ(RunQuery(*f.schema, "{ tasks { id by: createdBy { email } status { code } } }", options),
            R"({"data":{"tasks":[{"id":"1","by":{"email":"ann@example.com"},"status":{"code":"open"}}]}})");
  EXPECT_EQ(seen, (std::vector<std::string>{"/tasks", "/tasks/0/id", "/tasks/0/by", "/tasks/0/by/email",
                                            "/tasks/0/status", "/tasks/0/status/code"}));
}

TEST(Binding, TimesAreWrittenAsTheirTimestampTextWithOrWithoutAFieldMiddleware) {
  Fixture f;
  f.root->data.tasks = {MakeTask("1", "a", "open", [](model::Task& t) {
    // 1714557600 is 10:00:00 UTC; the offset of 7200 seconds moves it to 12:00:00 +0200, and
    // 500'000'000 nanoseconds are written as .5 with trailing zeros dropped.
    t.created_at = model::Timestamp(platform::Time{1714557600, 500'000'000, 7200, "CEST"});
  })};
  const char* query = "{ tasks { createdAt status { updatedAt } createdBy { createdAt } } }";
  const char* expected = R"({"data":{"tasks":[{"createdAt":"2024-05-01 12:00:00.5 +0200 CEST",)"
                         R"("status":{"updatedAt":"0001-01-01 00:00:00 +0000 UTC"},)"
                         R"("createdBy":{"createdAt":"2024-05-01 12:00:00 +0000 UTC"}}]}})";
  // Run once without a middleware and once with one, as both ways must write the same text.
  EXPECT_EQ(f.Run(query), expected);

  std::vector<std::string> texts;
  RunOptions options;
  options.field_middleware = [&texts](const Context& ctx, const gql::FieldReader& next) {
    Result<std::any> value = next(ctx);
    const auto& path = gql::GetPath(ctx);
    // The last segment tells the fields apart; get_if gives null when it is an index.
    const auto* name = std::get_if<std::string>(&path.back());
    if (value.ok() && name != nullptr && name->ends_with("At")) {
      // The pointer form of any_cast gives null for another type instead of throwing, so a time
      // handed over as something other than text shows up as "not a text" in the comparison.
      const auto* text = std::any_cast<std::string>(&value.value());
      texts.push_back(text != nullptr ? *text : "not a text");
    }
    return value;
  };
  EXPECT_EQ(RunQuery(*f.schema, query, options), expected);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"2024-05-01 12:00:00.5 +0200 CEST", "0001-01-01 00:00:00 +0000 UTC",
                                      "2024-05-01 12:00:00 +0000 UTC"}));
}

// ---- Arguments and input objects
// ---------------------------------------------------------------------------

TEST(Binding, ArgumentsAndInputObjectsDecodeAsSent) {
  Fixture f;
  // The mutations echo their input, so the fixture needs no records. Rows worth noting: a lone
  // value for a list becomes a list of one, roles: 5 giving ["5"]; [3,"1",3] keeps its order and
  // its repeat; and for optional fields null equals absent, while an empty text is a value of its
  // own.
  const Case cases[] = {
      {"login texts, JSON numbers as sent",
       R"(mutation ($p: String!) { login(email: "a@b", password: $p) { token } })", R"({"p":12})",
       R"({"data":{"login":{"token":"a@b|12"}}})"},
      {"create input from literals: integer ids, optional fields absent",
       R"(mutation { createTask(input: {title: "t", content: "", createdById: 42, priority: "p"}) { title content createdById assigneeId statusId dueDate priority } })",
       "",
       R"({"data":{"createTask":{"title":"t","content":"","createdById":"42","assigneeId":null,"statusId":null,"dueDate":null,"priority":"p"}}})"},
      {"create input from a variable, __typename and null optionals ignored",
       R"(mutation ($in: NewTask!) { createTask(input: $in) { createdById assigneeId statusId dueDate } })",
       R"({"in":{"__typename":"NewTask","title":"t","content":"c","createdById":7,"assigneeId":"","statusId":null,"dueDate":"2024-05-01T00:00:00Z","priority":"p"}})",
       R"({"data":{"createTask":{"createdById":"7","assigneeId":"","statusId":null,"dueDate":"2024-05-01T00:00:00Z"}}})"},
      {"update input: absent and null alike, id from an integer literal",
       R"(mutation { updateTask(id: 12, input: {title: null, statusId: ""}) { id title content statusId assigneeId } })",
       "",
       R"({"data":{"updateTask":{"id":"12","title":"<none>","content":"<none>","statusId":"","assigneeId":null}}})"},
      {"identifier lists: a single value, order and repeats kept",
       R"(mutation ($r: [ID!]!) { a: createUser(input: {email: "e", password: "p", roles: 5}) { roles { id } } b: createUser(input: {email: "e", password: "p", roles: $r}) { roles { id } } })",
       R"({"r":[3,"1",3]})",
       R"({"data":{"a":{"roles":[{"id":"5"}]},"b":{"roles":[{"id":"3"},{"id":"1"},{"id":"3"}]}}})"},
      {"an optional list absent, null or empty is empty",
       R"(mutation { a: updateMessage(id: 1, input: {}) { receivers } b: updateMessage(id: 1, input: {receivers: null}) { receivers } c: updateMessage(id: 1, input: {content: "x", receivers: [2]}) { content receivers } })",
       "", R"({"data":{"a":{"receivers":[]},"b":{"receivers":[]},"c":{"content":"x","receivers":["2"]}}})"},
      {"service description optional, participants required list",
       R"(mutation { createService(input: {name: "s", createdById: "1", participants: []}) { name description participants { id } } })",
       "", R"({"data":{"createService":{"name":"s","description":null,"participants":[]}}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Run(c.document, c.variables), c.expected) << c.name;
}

// The decoders against raw values validation would not let through, called directly under a root field.
class Decoders : public ::testing::Test {
 protected:
  // Builds by hand what a request would have: a parsed document, an operation, the collected root
  // field and a context standing on it. op_ is filled in only here, after ec_ has been given its
  // address, so ec_ must not be used before these assignments.
  Decoders() : schema_(Config{.resolvers = std::make_shared<FakeRoot>()}) {
    auto parsed =
        gql::Parse({"t", R"(mutation { createUser(input: {email: "", password: "", roles: []}) { id } })"});
    document_ = std::move(parsed).value();
    // The operation shares the document, which keeps the syntax tree alive for the pointers taken
    // from it.
    op_.document = document_;
    op_.operation = document_->operations().front();
    op_.schema = parsedSchema();
    static constexpr std::string_view kMutation[] = {"Mutation"};
    // The document has a single root field, so the front element is createUser.
    field_ = &gql::CollectFields(op_, gql::RootSelection(*op_.operation), kMutation).front();
    // With this field installed, paths of decoding errors start at "createUser", whichever decoder
    // a test calls.
    ctx_ = gql::WithFieldContext(gql::WithRootObjectContext(Context(), "Mutation"),
                                 ec_.ObjectFieldContext("Mutation", *field_, nullptr).context);
  }
  static gql::Value Json(std::string_view text) { return gql::ReadJson(text).value(); }
  // Joins a path with commas and writes indexes as numbers, so an error at the third role reads
  // "createUser,input,roles,2".
  static std::string Path(const gql::GraphQLError& e) {
    std::string out;
    for (const auto& s : e.path) {
      if (!out.empty()) out += ",";
      out += std::holds_alternative<std::string>(s) ? std::get<std::string>(s)
                                                    : std::to_string(std::get<int64_t>(s));
    }
    return out;
  }

  executableSchema schema_;
  std::shared_ptr<const gql::ast::Document> document_;
  gql::OperationContext op_;
  const CollectedField* field_ = nullptr;
  // Has to be declared after op_ and schema_, since its initialiser uses both.
  executionContext ec_{&op_, schema_};
  Context ctx_;
};

TEST_F(Decoders, ScalarCoercionTable) {
  struct Row {
    const char* name;
    gql::Value value;
    const char* id;      // as ID, or the error
    const char* string;  // as String, or the error
  };
  const Row rows[] = {
      {"text", gql::Value::String("ab"), "ab", "ab"},
      {"integer literal", gql::Value::Int(int64_t{-42}), "-42", "-42"},
      {"JSON number as sent", Json("7.50"), "7.50", "7.50"},
      {"float literal", gql::Value::Float("4.5"), "4.500000", "4.5"},
      {"whole float literal", gql::Value::Float("4.0"), "4.000000", "4"},
      {"boolean", gql::Value::Boolean(true), "true", "true"},
      {"null", gql::Value::Null(), "null", ""},
      {"list", Json("[1]"), "error: List is not a string", "error: List is not a string"},
      {"map", Json("{}"), "error: Object is not a string", "error: Object is not a string"},
  };
  // Puts errors and values into one text, so that a row needs only one expected string for each
  // decoder.
  auto text = [](const Decoded<std::string>& d) { return d.error ? "error: " + d.error->message : d.value; };
  for (const auto& r : rows) {
    EXPECT_EQ(text(ec_.unmarshalNID2string(ctx_, r.value)), r.id) << r.name;
    EXPECT_EQ(text(ec_.unmarshalNString2string(ctx_, r.value)), r.string) << r.name;
  }
  // The optional decoders keep null and empty apart: null has no value, while "" is a value.
  EXPECT_FALSE(ec_.unmarshalOID(ctx_, gql::Value::Null()).value.has_value());
  EXPECT_EQ(ec_.unmarshalOString(ctx_, gql::Value::String("")).value, std::optional<std::string>(""));
  // No path element for an argument was added to ctx_, so the error sits at the field itself.
  EXPECT_EQ(Path(*ec_.unmarshalNID2string(ctx_, Json("[]")).error), "createUser");
}

TEST_F(Decoders, InputObjectsStopAtTheFirstFieldInSchemaOrder) {
  // Adds the argument's name by hand, as these calls go straight to the input decoders.
  const Context at = gql::WithPathElement(ctx_, std::string("input"));
  // Both roles and password are bad, and roles is sent first, yet password is reported: the fields
  // are taken in schema order and decoding stops at the first failure. The key "Email" does not
  // overwrite email, because keys match by exact case.
  Decoded<model::NewUser> user = ec_.unmarshalNNewUser(
      at, Json(R"({"roles":["1",2,{"x":1},[]],"email":"e","Email":"x","password":{}})"));
  ASSERT_TRUE(user.error);
  EXPECT_EQ(user.error->message, "Object is not a string");
  EXPECT_EQ(Path(*user.error), "createUser,input,password");
  // On failure the value is only partly filled, so callers have to look at error first.
  EXPECT_EQ(user.value.email, "e");  // decoded before the failure

  // Absent email and password are no error to the decoder, so it gets as far as roles. Elements 2
  // and 3 are both bad, and only index 2 is reported.
  Decoded<model::NewUser> roles = ec_.unmarshalNNewUser(at, Json(R"({"roles":["1",2,{"x":1},[]]})"));
  ASSERT_TRUE(roles.error);
  EXPECT_EQ(Path(*roles.error), "createUser,input,roles,2");

  // Unknown keys and keys in another case are ignored, and absent required fields keep their
  // defaults. Refusing such input is left to validation.
  Decoded<model::NewTask> empty = ec_.unmarshalNNewTask(at, Json(R"({"foo":1,"Title":"x","id":3})"));
  EXPECT_FALSE(empty.error);
  EXPECT_EQ(empty.value.title, "");
  EXPECT_FALSE(empty.value.assignee_id.has_value());

  Decoded<model::UpdateMessageInput> message =
      ec_.unmarshalNUpdateMessageInput(at, Json(R"({"receivers":null})"));
  EXPECT_FALSE(message.error);
  EXPECT_TRUE(message.value.receivers.empty());
  // A list where an object is expected is thrown as a logic_error, not returned as a decoding
  // error.
  EXPECT_THROW((void)ec_.unmarshalNNewTask(at, Json("[]")), std::logic_error);
}

// A subscription's operation lives for many events; when other operations on its thread have pushed
// its lookups out, it must find its earlier rows rather than keep adding new ones.
TEST_F(Decoders, ObjectPlansAreKeptOncePerSelectionAndType) {
  // Static so that the lambda below can count without a capture.
  static int finds = 0;
  // Resets the count, as a static keeps its value if the test is run again in the same process.
  finds = 0;
  // Counts the lookup, then gives row 0 for any name.
  const executionContext::RowFinder find = [](const void*, std::string_view) { return ++finds, int32_t{0}; };
  static constexpr std::string_view kMutation[] = {"Mutation"};
  const SelectionSets sets = gql::RootSelection(*op_.operation);
  // The selection has one field, createUser, so building its plan takes exactly one lookup.
  const int32_t* first = ec_.Plan(sets, kMutation, find, nullptr).rows;
  EXPECT_EQ(finds, 1);
  // Each round is a different context planning the same selection, enough of them to displace what
  // the thread still remembers of ec_.
  for (int i = 0; i < 16; ++i) {
    executionContext other{&op_, schema_};
    (void)other.Plan(sets, kMutation, find, nullptr);
  }
  finds = 0;
  // The same address and no further lookups mean that ec_ found its own earlier rows rather than
  // building new ones.
  EXPECT_EQ(ec_.Plan(sets, kMutation, find, nullptr).rows, first);
  EXPECT_EQ(finds, 0);
}

TEST_F(Decoders, ArgumentDecodersKeepSchemaOrderAndStopAtTheFirstError) {
  // Both arguments are bad and input is put first, so an answer in the order sent would name
  // input.
  gql::ValueObject raw{{"input", Json(R"({"title":[]})")}, {"id", Json("[]")}};
  auto failed = ec_.field_Mutation_updateTask_args(ctx_, raw);
  ASSERT_FALSE(failed.ok());
  ASSERT_EQ(failed.errors().size(), 1u);
  EXPECT_EQ(Path(failed.errors().front()), "createUser,id");  // id before input

  // The argument not sent still gets an entry, a default UpdateTaskInput, so Require can ask for
  // it; hence size 2.
  auto decoded =
      ec_.field_Mutation_updateTask_args(ctx_, gql::ValueObject{{"id", gql::Value::Int(int64_t{7})}});
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->size(), 2u);
  EXPECT_EQ(decoded->Require<std::string>("id"), "7");
  EXPECT_FALSE(decoded->Require<model::UpdateTaskInput>("input").title.has_value());

  // With no arguments at all the required texts decode to empty ones, not to errors.
  auto login = ec_.field_Mutation_login_args(ctx_, gql::ValueObject{});
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login->Require<std::string>("email"), "");
  EXPECT_EQ(login->size(), 2u);

  // Sixteen entries: a create input and an update input for each of eight kinds of record.
  const InputUnmarshalMap map(ec_);
  EXPECT_EQ(map.size(), 16u);
  // Asserted, not just expected, because the next statement dereferences the result.
  ASSERT_NE(map.Find(typeid(model::UpdateTaskInput)), nullptr);
  // An empty raw value is accepted and gives a default input. any_cast throws if the entry was
  // made for another type, so this also checks the pairing of key and decoder.
  EXPECT_EQ(std::any_cast<model::UpdateTaskInput>((*map.Find(typeid(model::UpdateTaskInput)))(ctx_, {}).value)
                .title,
            std::nullopt);
}

// ---- Field contexts and child lookups
// -------------------------------------------------------------------------

TEST_F(Decoders, ChildLookupsFollowTheSchema) {
  // field_ is a createUser field, but the context comes out as createTask's, since the method's
  // own name decides. Decoding gives no error either: the keys email, password and roles are
  // unknown to NewTask and are ignored.
  FieldContextResult task = ec_.fieldContext_Mutation_createTask(ctx_, *field_);
  EXPECT_EQ(task.context.object, "Mutation");
  EXPECT_TRUE(task.context.is_method && task.context.is_resolver);
  ASSERT_FALSE(task.error);

  // Sub-fields collected from a document that selects them.
  auto parsed = gql::Parse({"t", R"({ tasks { status { code } Title: title __typename } })"});
  // A second operation, local to this test, because the fixture's document selects no task fields.
  gql::OperationContext op;
  op.document = std::move(parsed).value();
  op.operation = op.document->operations().front();
  static constexpr std::string_view kQuery[] = {"Query"}, kTask[] = {"Task"}, kStatus[] = {"TaskStatus"};
  const auto& tasks = gql::CollectFields(op, gql::RootSelection(*op.operation), kQuery).front();
  // In document order: sub[0] is status, sub[1] is title under the alias Title, and sub[2] is
  // __typename.
  const auto& sub = gql::CollectFields(op, tasks.selection_sets(), kTask);

  // Each lookup gives a context with a lookup of its own, so the test can walk from Task to
  // TaskStatus and on to the leaf.
  auto status = task.context.child(ctx_, sub[0]);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->object, "Task");
  EXPECT_FALSE(status->is_method || status->is_resolver);
  const auto& code = gql::CollectFields(op, sub[0].selection_sets(), kStatus).front();
  auto code_context = status->child(ctx_, code);
  ASSERT_TRUE(code_context.ok());
  EXPECT_EQ(code_context->object, "TaskStatus");
  // code is a String, so the walk ends here: its lookup answers with an error, whatever field it
  // is asked for.
  EXPECT_EQ(code_context->child(ctx_, code).error().message,
            "field of type String does not have child fields");

  EXPECT_TRUE(task.context.child(ctx_, sub[1]).ok());  // matched by name, not by the alias
  // __typename is not in the type's own table of fields, so the lookup refuses it although a query
  // may select it.
  EXPECT_EQ(task.context.child(ctx_, sub[2]).error().message,
            "no field named \"__typename\" was found under type Task");
  // A field returning a Boolean has no children either, even though it is a root field.
  EXPECT_EQ(ec_.fieldContext_Mutation_deleteTask(ctx_, *field_).context.child(ctx_, sub[0]).error().message,
            "field of type Boolean does not have child fields");
  // The message uses the schema name "title", not the alias "Title" under which it was selected.
  EXPECT_EQ(ec_.fieldContext_Mutation_login(ctx_, *field_).context.child(ctx_, sub[1]).error().message,
            "no field named \"title\" was found under type AuthPayload");
  EXPECT_EQ(Quote("a\"b\\c\n\x01"), R"("a\"b\\c\n\x01")");
}

TEST(Binding, ComplexityAnswersOnlyForSetMembers) {
  Config config{.resolvers = std::make_shared<FakeRoot>()};
  // With no functions set, each question is answered with nullopt, for a plain field, a root field
  // and an introspection field alike.
  executableSchema unset(config);
  EXPECT_EQ(unset.Complexity(Context(), "Task", "id", 3, {}), std::nullopt);
  EXPECT_EQ(unset.Complexity(Context(), "Mutation", "createTask", 3, {}), std::nullopt);
  EXPECT_EQ(unset.Complexity(Context(), "Query", "__type", 3, {}), std::nullopt);

  // The child cost 3 plus 1 gives the 4 expected below.
  config.complexity.Task.ID = [](int64_t child) { return child + 1; };
  // Gets the arguments decoded: child cost 3, id "10" as 10 and a title "abc" of length 3 add up
  // to 16.
  config.complexity.Mutation.UpdateTask = [](int64_t child, std::string id, model::UpdateTaskInput input) {
    return child + std::stoll(id) + static_cast<int64_t>(input.title.value_or("").size());
  };
  // A second schema is made from the changed config, since unset was built before the functions
  // were set.
  executableSchema set(config);
  EXPECT_EQ(set.Complexity(Context(), "Task", "id", 3, {}), 4);
  gql::ValueObject args{{"id", gql::Value::String("10")},
                        {"input", gql::ReadJson(R"({"title":"abc"})").value()}};
  EXPECT_EQ(set.Complexity(Context(), "Mutation", "updateTask", 3, args), 16);
  // A function is set for this field, but its id is an object and cannot be decoded, so the answer
  // is nullopt and the function is not called with a made-up value.
  gql::ValueObject bad{{"id", gql::ReadJson("{}").value()}};
  EXPECT_EQ(set.Complexity(Context(), "Mutation", "updateTask", 3, bad), std::nullopt);
  EXPECT_EQ(set.GetSchema(), parsedSchema());
}

// ---- Operations by kind
// ----------------------------------------------------------------------------------------

TEST(Binding, QueriesAnswerOnceAndSubscriptionsStreamTheirEvents) {
  Fixture f;
  f.root->data.users = {std::make_shared<const model::User>(MakeUser("1", "a"))};
  const Context ctx;
  // A query's handler gives one response and then nothing, which is how a reader of the handler
  // knows that it is done.
  gql::ResponseHandler query = gql::testing::Start(ctx, *f.schema, "{ users { id } }");
  ASSERT_TRUE(query(ctx));
  EXPECT_FALSE(query(ctx));

  // No stream has been set yet, so the resolver refuses.
  EXPECT_EQ(f.Run("subscription { taskCreated { id } }"),
            R"({"errors":[{"message":"unauthorized: authentication required","path":["taskCreated"]}]})");
  // Set before the next two runs, so that their errors can only come from the number of selected
  // fields.
  f.root->data.task_stream = std::make_shared<TaskStream>(10);
  // Two fields are too many, and in the run after it the skipped field leaves none. Both give the
  // same message, without a path, since no single field is to blame.
  EXPECT_EQ(f.Run("subscription { a: taskCreated { id } b: taskCreated { id } }"),
            R"({"errors":[{"message":"must subscribe to exactly one stream"}]})");
  EXPECT_EQ(f.Run("subscription { taskCreated @skip(if: true) { id } }"),
            R"({"errors":[{"message":"must subscribe to exactly one stream"}]})");

  auto [sub_ctx, cancel] = ctx.WithCancel();
  // Started before the events are pushed; each later call of the handler takes one event and
  // answers it under the alias t.
  gql::ResponseHandler stream =
      gql::testing::Start(sub_ctx, *f.schema, "subscription { t: taskCreated { id title } }");
  (void)f.root->data.task_stream->TryPush(MakeTask("1", "one"));
  (void)f.root->data.task_stream->TryPush(MakeTask("2", "two"));
  // Events must come out in the order they were pushed, each as a full response of its own.
  for (const char* expected :
       {R"({"data":{"t":{"id":"1","title":"one"}}})", R"({"data":{"t":{"id":"2","title":"two"}}})"}) {
    std::optional<gql::Response> event = stream(sub_ctx);
    ASSERT_TRUE(event);
    EXPECT_EQ(gql::testing::ResponseText(*event), expected);
  }
  // With the stream closed and both events taken, the next call gives no response instead of
  // waiting for another event.
  f.root->data.task_stream->Close();
  EXPECT_FALSE(stream(sub_ctx));
  cancel.Cancel();
}

}  // namespace
}  // namespace graph
