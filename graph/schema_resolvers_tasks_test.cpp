// Tasks and task statuses, with the events they raise.
#include <atomic>
#include <thread>

#include "graph/testing/domain_fixture.hpp"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the task and task status operations through the resolvers and compares their effects side
// by side: the record returned, the row read back, the log lines and the events that reach
// subscribers. A test opens its subscriptions before the mutation it watches and drains them
// afterwards with TryPop, so it relies on events being queued by the time the mutation returns.
// TakeLog empties the log as it reads it, which lets looped cases check their own lines. One test
// races two threads on the same row to check that neither change is lost.
std::vector<std::string> Titles(TaskStream& stream) {
  std::vector<std::string> titles;
  while (auto task = stream.TryPop()) titles.push_back((*task)->title);
  return titles;
}

class TasksTest : public testing::DomainTest {
 protected:
  TasksTest() {
    ada_ = temp_.AddUser("ada@example.com");
    bob_ = temp_.AddUser("bob@example.com");
    cyd_ = temp_.AddUser("cyd@example.com");
    open_ = temp_.AddStatus("open");
  }
  static std::string Id(models::Key key) { return std::to_string(key); }
  std::size_t TaskCount() { return store().ListTasks()->size(); }
  // The smallest valid input, good only when sent as ada because she is the creator it names.
  // Assignee, status and due date are absent, so a task made from it unchanged raises no event for
  // a user.
  model::NewTask NewTask(std::string title) {
    return {std::move(title), "c", Id(ada_.id), {}, {}, {}, "high"};
  }

  // A live subscription of the user; ends with the test.
  std::shared_ptr<TaskStream> Subscribe(const models::User& user, std::string_view kind) {
    // The relay behind a stream lives until its context ends, so the canceller is kept for the
    // destructor.
    auto [ctx, cancel] = As(user).WithCancel();
    cancels_.push_back(cancel);
    // A kind other than "created" or "updated" subscribes to deletions.
    auto stream = kind == "created"   ? subscription_.TaskCreated(ctx)
                  : kind == "updated" ? subscription_.TaskUpdated(ctx)
                                      : subscription_.TaskDeleted(ctx);
    EXPECT_TRUE(stream.ok());
    return *stream;
  }
  // This body runs before the members and the base fixture are destroyed, so the relays are told
  // to stop while what they use still exists.
  ~TasksTest() override {
    for (auto& cancel : cancels_) cancel.Cancel();
  }

  models::User ada_, bob_, cyd_;
  models::TaskStatus open_;
  std::vector<platform::Canceller> cancels_;
};

TEST_F(TasksTest, CreateTaskRefusesBadInputAndStoresNothing) {
  // Bob is the assignee in these inputs, so an event sent by mistake would turn up in his stream.
  auto bobs = Subscribe(bob_, "created");
  struct Case {
    std::string name;
    model::NewTask input;
    std::string error;
  };
  // Starts from a valid input and lets the case spoil one field, so the error can come only from
  // that field.
  auto with = [&](auto change) {
    model::NewTask input = NewTask("t");
    input.assignee_id = Id(bob_.id);
    change(input);
    return input;
  };
  // An empty assignee, status or due date is refused on creation, although the same "" clears the
  // field in an update.
  const std::vector<Case> cases = {
      {"another creator", with([&](auto& in) { in.created_by_id = Id(bob_.id); }),
       "unauthorized: createdById must be the caller's ID"},
      {"bad creator", with([](auto& in) { in.created_by_id = "ada"; }),
       "invalid created by ID: parsing \"ada\": invalid syntax"},
      {"empty assignee", with([](auto& in) { in.assignee_id = ""; }),
       "invalid assignee ID: parsing \"\": invalid syntax"},
      {"empty status", with([](auto& in) { in.status_id = ""; }),
       "invalid status ID: parsing \"\": invalid syntax"},
      {"empty due date", with([](auto& in) { in.due_date = ""; }),
       "invalid due date format: parsing \"\" as RFC 3339: invalid syntax"},
      {"due date without T", with([](auto& in) { in.due_date = "2024-05-01 12:00:00Z"; }),
       "invalid due date format: parsing \"2024-05-01 12:00:00Z\" as RFC 3339: invalid syntax"},
      {"month 13", with([](auto& in) { in.due_date = "2024-13-01T12:00:00Z"; }),
       "invalid due date format: parsing \"2024-13-01T12:00:00Z\": month out of range"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::ErrorOf(mutation_.CreateTask(As(ada_), c.input)), c.error) << c.name;
  }
  EXPECT_EQ(TaskCount(), 0u);
  EXPECT_THAT(Titles(*bobs), IsEmpty());
  EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(TasksTest, DueDatesAreRfc3339Only) {
  struct Case {
    std::string text;
    std::string shown;  // empty: refused
  };
  // The first six are accepted. Fractions of a second are dropped when shown (05.5 gives 05), an
  // offset is kept, and +00:00 is shown as Z. Nine fraction digits pass and ten fail. The refusals
  // cover days the month lacks, such as 29 February in 2023, hour 24, second 60, missing parts, an
  // offset without a colon, lower-case letters and a trailing space.
  const std::vector<Case> cases = {
      {"2024-05-01T12:00:05Z", "2024-05-01T12:00:05Z"},
      {"2024-05-01T12:00:05.5Z", "2024-05-01T12:00:05Z"},
      {"2024-05-01T12:00:05.123456789-07:30", "2024-05-01T12:00:05-07:30"},
      {"2024-05-01T12:00:05+02:00", "2024-05-01T12:00:05+02:00"},
      {"2024-05-01T12:00:05+00:00", "2024-05-01T12:00:05Z"},
      {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59Z"},
      {"2023-02-29T00:00:00Z", ""},
      {"2024-04-31T00:00:00Z", ""},
      {"2024-00-10T00:00:00Z", ""},
      {"2024-05-01T24:00:00Z", ""},
      {"2024-05-01T12:60:00Z", ""},
      {"2024-05-01T12:00:60Z", ""},
      {"2024-05-01T12:00Z", ""},
      {"2024-05-01T12:00:00", ""},
      {"2024-05-01", ""},
      {"2024-05-01T12:00:00+0200", ""},
      {"2024-05-01T12:00:00+24:00", ""},
      {"2024-05-01t12:00:00z", ""},
      {"2024-05-01T12:00:00.Z", ""},
      {"2024-05-01T12:00:00.1234567891Z", ""},
      {"2024-05-01T12:00:00Z ", ""},
      {"24-05-01T12:00:00Z", ""},
  };
  for (const auto& c : cases) {
    model::NewTask input = NewTask("t");
    input.due_date = c.text;
    auto task = mutation_.CreateTask(As(ada_), input);
    if (c.shown.empty()) {
      ASSERT_FALSE(task.ok()) << c.text;
      // Compares only the start of the message, because the reason after the quoted text depends
      // on the fault: a bad month reads "month out of range", a malformed text "invalid syntax".
      EXPECT_TRUE(task.error().message.starts_with("invalid due date format: parsing \"" + c.text + "\""))
          << task.error().message;
    } else {
      ASSERT_TRUE(task.ok()) << c.text << ": " << task.error().message;
      EXPECT_EQ((*task)->due_date, c.shown);
      // Reads the task again to show that the offset survives storage and not just the first
      // conversion.
      EXPECT_EQ(query_.Task(As(ada_), (*task)->id).value()->due_date, c.shown);
    }
  }
}

TEST_F(TasksTest, CreateTaskShowsItsRelationsAndTellsOnlyTheAssignee) {
  // Ada creates the tasks and must hear nothing, and bob's second stream would catch an event of
  // the wrong kind.
  auto adas = Subscribe(ada_, "created");
  auto bobs = Subscribe(bob_, "created");
  auto bobs_updates = Subscribe(bob_, "updated");

  auto plain = mutation_.CreateTask(As(ada_), NewTask("plain"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ((*plain)->created_by->email, "ada@example.com");
  EXPECT_EQ((*plain)->updated_by_id, "0");
  // A task not yet updated shows a placeholder updater with ID "0", not a null pointer, while an
  // absent status or assignee has no ID at all.
  EXPECT_EQ((*plain)->updated_by->id, "0");
  EXPECT_FALSE((*plain)->status_id.has_value());
  EXPECT_FALSE((*plain)->assignee_id.has_value());

  model::NewTask input = NewTask("Fix login");
  input.assignee_id = Id(bob_.id);
  input.status_id = Id(open_.id);
  // The event goes out before the log line is written.
  std::size_t logged_when_told = 99;
  // Removes the line of the task "plain", so that 0 means this creation had not been logged when
  // bob was told.
  TakeLog();
  bobs->OnReady([&] { logged_when_told = TakeLog().size(); });
  auto assigned = mutation_.CreateTask(As(ada_), input);
  ASSERT_TRUE(assigned.ok());
  EXPECT_EQ(logged_when_told, 0u);
  EXPECT_EQ((*assigned)->assignee->email, "bob@example.com");
  EXPECT_EQ((*assigned)->status->code, "open");
  EXPECT_EQ((*assigned)->status_id, Id(open_.id));

  input.title = "to nobody";
  input.assignee_id = "404";
  // No user has the ID 404, so the test subscribes on the resolver directly. This queue holds the
  // raw events, which carry the addressee and the kind, and it has no context to end it, hence the
  // explicit unsubscribe at the end.
  auto nobodys = resolver_.SubscribeToTasks(404);
  auto unknown = mutation_.CreateTask(As(ada_), input);
  ASSERT_TRUE(unknown.ok());
  // The converted record hides an assignee that cannot be found, ID included, though the event is
  // still sent to that ID.
  EXPECT_EQ((*unknown)->assignee, nullptr);
  EXPECT_FALSE((*unknown)->assignee_id.has_value());

  auto told = bobs->TryPop();
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told, *assigned);  // the very record the caller got
  EXPECT_THAT(Titles(*bobs), IsEmpty());
  EXPECT_THAT(Titles(*bobs_updates), IsEmpty());
  EXPECT_THAT(Titles(*adas), IsEmpty());
  auto addressed = nobodys->TryPop();  // still addressed to the id given
  ASSERT_TRUE(addressed.has_value());
  EXPECT_EQ(addressed->user_id, 404u);
  EXPECT_EQ(addressed->event_type, "created");
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{Line("ada@example.com", "CREATE_TASK", "Fix login"),
                                                 Line("ada@example.com", "CREATE_TASK", "to nobody")}));
  resolver_.UnsubscribeFromTasks(404, nobodys);
}

TEST_F(TasksTest, UpdateTaskKeepsWhatIsAbsentAndReplacesWhatIsGiven) {
  struct Expect {
    std::string title, content, priority;
    std::optional<std::string> assignee_id, status_id, due_date;
  };
  struct Case {
    std::string name;
    model::UpdateTaskInput input;
    Expect after;
  };
  const std::string bob = Id(bob_.id), cyd = Id(cyd_.id), open = Id(open_.id);
  const std::string due = "2024-05-01T12:00:00Z";
  // The task as the loop sets it up: AddTask supplies the content and the priority "normal", and
  // the due date is added before each update.
  const Expect unchanged{"t", "content of t", "normal", bob, open, due};
  auto changed = [&](auto change) {
    Expect e = unchanged;
    change(e);
    return e;
  };
  // Inputs list title, content, creator, assignee, status, due date and priority. {} keeps a
  // value; "" empties a text but clears an assignee, status or due date altogether.
  const std::vector<Case> cases = {
      {"nothing", {}, unchanged},
      {"texts", {"T2", "", {}, {}, {}, {}, "low"}, changed([](auto& e) {
         e.title = "T2";
         e.content = "";
         e.priority = "low";
       })},
      {"another creator is ignored", {{}, {}, cyd, {}, {}, {}, {}}, unchanged},
      {"assignee", {{}, {}, {}, cyd, {}, {}, {}}, changed([&](auto& e) { e.assignee_id = cyd; })},
      {"assignee cleared", {{}, {}, {}, "", {}, {}, {}}, changed([](auto& e) { e.assignee_id.reset(); })},
      {"status cleared", {{}, {}, {}, {}, "", {}, {}}, changed([](auto& e) { e.status_id.reset(); })},
      {"due date", {{}, {}, {}, {}, {}, "2025-01-02T03:04:05+01:00", {}}, changed([](auto& e) {
         e.due_date = "2025-01-02T03:04:05+01:00";
       })},
      {"due date cleared", {{}, {}, {}, {}, {}, "", {}}, changed([](auto& e) { e.due_date.reset(); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    models::Task stored = temp_.AddTask("t", ada_.id, open_.id, bob_.id);
    // 1714564800 seconds after the start of 1970 is 2024-05-01T12:00:00Z, the text held in due, so
    // the two must be changed together.
    stored.due_date = platform::Time::FromOffset(1714564800, 0, 0);
    ASSERT_TRUE(store().SaveTask(stored).ok());

    // Cyd is neither the creator nor the assignee at the start, so finding her as updater shows
    // that it was taken from the caller.
    auto updated = mutation_.UpdateTask(AsAdmin(cyd_), Id(stored.id), c.input);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    auto read = query_.Task(As(ada_), Id(stored.id)).value();
    // Holds the returned record and a later read to the same values, so a stale answer and a
    // change that was not saved would both show.
    for (const model::Task* task : {updated->get(), read.get()}) {
      EXPECT_EQ(task->title, c.after.title);
      EXPECT_EQ(task->content, c.after.content);
      EXPECT_EQ(task->priority, c.after.priority);
      EXPECT_EQ(task->assignee_id, c.after.assignee_id);
      EXPECT_EQ(task->status_id, c.after.status_id);
      EXPECT_EQ(task->due_date, c.after.due_date);
      EXPECT_EQ(task->created_by_id, Id(ada_.id));
      EXPECT_EQ(task->updated_by->email, "cyd@example.com");  // the caller, on every update
    }
    EXPECT_THAT(TakeLog(), ElementsAre(Line("cyd@example.com", "UPDATE_TASK", c.after.title),
                                       Line("ada@example.com", "QUERY_TASK", Id(stored.id))));
  }
}

TEST_F(TasksTest, AFailedUpdateLeavesTheTaskAsItWas) {
  models::Task stored = temp_.AddTask("t", ada_.id, open_.id, bob_.id);
  struct Case {
    model::UpdateTaskInput input;
    std::string error;
  };
  // Each case sets a valid title before the faulty field, and the first a valid assignee as well,
  // so a partial save would be noticed. "-3" is bad syntax, not out of range: IDs take no sign.
  const std::vector<Case> cases = {
      {{"new", {}, {}, Id(cyd_.id), "open", {}, {}}, "invalid status ID: parsing \"open\": invalid syntax"},
      {{"new", {}, {}, "-3", {}, {}, {}}, "invalid assignee ID: parsing \"-3\": invalid syntax"},
      {{"new", {}, {}, Id(cyd_.id), {}, "tomorrow", {}},
       "invalid due date format: parsing \"tomorrow\" as RFC 3339: invalid syntax"},
  };
  auto bobs = Subscribe(bob_, "updated");
  for (const auto& c : cases) {
    EXPECT_EQ(testing::ErrorOf(mutation_.UpdateTask(AsAdmin(ada_), Id(stored.id), c.input)), c.error);
    auto read = query_.Task(As(ada_), Id(stored.id)).value();
    EXPECT_EQ(read->title, "t");
    EXPECT_EQ(read->assignee_id, Id(bob_.id));
    // Still "0", so a failed update does not record its caller either.
    EXPECT_EQ(read->updated_by_id, "0");
  }
  EXPECT_THAT(Titles(*bobs), IsEmpty());
}

TEST_F(TasksTest, UpdateTaskTellsTheAssigneeAfterTheUpdate) {
  // Status 0 creates the task without a status.
  models::Task stored = temp_.AddTask("t", ada_.id, 0, bob_.id);
  auto bobs = Subscribe(bob_, "updated");
  auto cyds = Subscribe(cyd_, "updated");
  struct Case {
    model::UpdateTaskInput input;
    std::vector<std::string> bob, cyd;
  };
  // The cases share one task and must run in this order: bob holds it in the first, it passes to
  // cyd in the second, and the third takes it from her.
  const std::vector<Case> cases = {
      {{"by bob", {}, {}, {}, {}, {}, {}}, {"by bob"}, {}},           // also when the assignee changes it
      {{"to cyd", {}, {}, Id(cyd_.id), {}, {}, {}}, {}, {"to cyd"}},  // never the former assignee
      {{"nobody", {}, {}, "", {}, {}, {}}, {}, {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mutation_.UpdateTask(AsAdmin(bob_), Id(stored.id), c.input).ok());
    // Draining both streams in each round keeps an event of one case from being counted in the
    // next.
    EXPECT_THAT(Titles(*bobs), ::testing::ElementsAreArray(c.bob));
    EXPECT_THAT(Titles(*cyds), ::testing::ElementsAreArray(c.cyd));
  }
}

TEST_F(TasksTest, DeleteTaskTellsTheAssigneeWhatWasRemoved) {
  models::Task stored = temp_.AddTask("doomed", ada_.id, open_.id, bob_.id);
  // Without an assignee there is nobody to tell, so deleting this one must leave bob's stream
  // empty.
  models::Task unassigned = temp_.AddTask("loose", ada_.id);
  auto bobs = Subscribe(bob_, "deleted");
  auto bobs_created = Subscribe(bob_, "created");

  // The leading zero parses to the same key, while the log line checked below keeps the text as it
  // was sent.
  EXPECT_EQ(mutation_.DeleteTask(AsAdmin(ada_), "0" + Id(stored.id)).value(), true);
  auto told = bobs->TryPop();
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ((*told)->title, "doomed");
  // The linked records are present although the row is gone, because the task was read with its
  // relations before the removal.
  EXPECT_EQ((*told)->assignee->email, "bob@example.com");
  EXPECT_EQ((*told)->status->code, "open");

  // Deleting the task a second time gives false and no event, yet it is logged like the first.
  EXPECT_EQ(mutation_.DeleteTask(AsAdmin(ada_), Id(stored.id)).value(), false);
  EXPECT_EQ(mutation_.DeleteTask(AsAdmin(ada_), Id(unassigned.id)).value(), true);
  EXPECT_THAT(Titles(*bobs), IsEmpty());
  EXPECT_THAT(Titles(*bobs_created), IsEmpty());
  EXPECT_THAT(TakeLog(), ElementsAre(Line("ada@example.com", "DELETE_TASK", "0" + Id(stored.id)),
                                     Line("ada@example.com", "DELETE_TASK", Id(stored.id)),
                                     Line("ada@example.com", "DELETE_TASK", Id(unassigned.id))));
}

// Each update reads, changes and writes the row inside one write unit, so neither undoes the other.
TEST_F(TasksTest, TwoConcurrentUpdatesOfOneTaskKeepBothChanges) {
  // The threads may happen to run one after the other in a single round; repeating gives them more
  // chances to overlap.
  for (int round = 0; round < 20; ++round) {
    models::Task stored = temp_.AddTask("t", ada_.id);
    std::atomic<int> ready{0};
    auto update = [&](model::UpdateTaskInput input) {
      // Each thread counts itself in and then waits for the other, so the two updates start close
      // together.
      ++ready;
      while (ready < 2) std::this_thread::yield();
      auto r = mutation_.UpdateTask(AsAdmin(ada_), Id(stored.id), input);
      EXPECT_TRUE(r.ok()) << r.error().message;
    };
    // One thread sets only the title and the other only the priority. If either wrote back a row
    // it had read too early, the other's field would return to its old value.
    std::thread a(update, model::UpdateTaskInput{"title " + std::to_string(round), {}, {}, {}, {}, {}, {}});
    std::thread b(update,
                  model::UpdateTaskInput{{}, {}, {}, {}, {}, {}, "priority " + std::to_string(round)});
    // Both threads must finish before the read, and before the round's locals, which the lambda
    // holds by reference, go out of scope.
    a.join();
    b.join();
    auto read = query_.Task(As(ada_), Id(stored.id)).value();
    EXPECT_EQ(read->title, "title " + std::to_string(round));
    EXPECT_EQ(read->priority, "priority " + std::to_string(round));
  }
}

TEST_F(TasksTest, StatusesListTheirTasksWithoutRelations) {
  temp_.AddTask("a", ada_.id, open_.id, bob_.id);
  // Has no status, so it must not be counted among the tasks of the open status.
  temp_.AddTask("b", ada_.id, 0);
  auto status = query_.TaskStatus(As(ada_), Id(open_.id));
  ASSERT_TRUE(status.ok());
  ASSERT_EQ((*status)->tasks.size(), 1u);
  EXPECT_EQ((*status)->tasks[0].title, "a");
  // Bob is the assignee of "a", yet the field is null and the creator is the "0" placeholder:
  // relations stop at the tasks themselves.
  EXPECT_EQ((*status)->tasks[0].assignee, nullptr);
  EXPECT_EQ((*status)->tasks[0].created_by->id, "0");

  auto created = mutation_.CreateTaskStatus(As(ada_), {"done", "Done"});
  ASSERT_TRUE(created.ok());
  EXPECT_THAT((*created)->tasks, IsEmpty());
  // Gives a label and no code, so the code must stay "open". The returned status is reloaded and
  // still lists its one task.
  auto updated = mutation_.UpdateTaskStatus(AsAdmin(ada_), Id(open_.id), {{}, "Open now"});
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ((*updated)->code, "open");
  EXPECT_EQ((*updated)->label, "Open now");
  EXPECT_EQ((*updated)->tasks.size(), 1u);

  // Tasks of a deleted status show none.
  EXPECT_TRUE(mutation_.DeleteTaskStatus(AsAdmin(ada_), Id(open_.id)).value());
  // The listing has to succeed even though "a" was stored with the status that is now gone.
  auto tasks = query_.Tasks(As(ada_));
  ASSERT_TRUE(tasks.ok());
  for (const auto& task : *tasks) EXPECT_EQ(task->status, nullptr);
}

}  // namespace
}  // namespace graph
