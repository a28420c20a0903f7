// Notes and services.
#include "graph/testing/domain_fixture.hpp"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Exercises the note and service operations through the mutation and query resolvers, starting
// from three users and one service that the fixture puts in place. The tests that walk a table
// make one mutation per case and compare either the error text or the returned record, then read
// the row back by query or by counting rows. TakeLog hands over the lines logged so far and
// empties the log, so an expectation on it covers what ran since the previous call. Nested records
// are loaded one level deep, which several checks rely on.
std::vector<std::string> Emails(const std::vector<model::User>& users) {
  std::vector<std::string> emails;
  for (const auto& user : users) emails.push_back(user.email);
  return emails;
}

class NotesTest : public testing::DomainTest {
 protected:
  // The users come first because the service needs ada's ID as its creator and bob's record as a
  // participant. Ada is given a role so that a check for empty roles means "not loaded" and could
  // not pass merely because she has none.
  NotesTest() {
    ada_ = temp_.AddUser("ada@example.com", {temp_.AddRole("editor")});
    bob_ = temp_.AddUser("bob@example.com");
    cyd_ = temp_.AddUser("cyd@example.com");
    service_ = temp_.AddService("svc", ada_.id, {bob_});
  }
  static std::string Id(models::Key key) { return std::to_string(key); }
  std::size_t NoteCount() { return store().ListNotes()->size(); }
  std::size_t ServiceCount() { return store().ListServices()->size(); }

  models::User ada_, bob_, cyd_;
  models::Service service_;
};

TEST_F(NotesTest, CreateNoteStoresKeysAsGivenAndShowsWhatTheyName) {
  auto known = mutation_.CreateNote(As(ada_), {"t", "c", Id(ada_.id), Id(service_.id)});
  ASSERT_TRUE(known.ok());
  ASSERT_TRUE((*known)->user != nullptr && (*known)->service != nullptr);
  EXPECT_EQ((*known)->user->email, "ada@example.com");
  EXPECT_THAT((*known)->user->roles, IsEmpty());  // one level deep
  EXPECT_EQ((*known)->service->name, "svc");
  EXPECT_THAT((*known)->service->participants, IsEmpty());
  // The creator of a nested service is not loaded, but a placeholder with ID "0" stands in its
  // place. A missing user or service of a note is a null pointer instead, so the two must be
  // tested differently.
  EXPECT_EQ((*known)->service->created_by->id, "0");

  // Keys have to parse but need not name a row: 404 and 405 are stored as given, and the records
  // they would point to stay null.
  auto unknown = mutation_.CreateNote(As(ada_), {"t", "c", "404", "405"});
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ((*unknown)->user_id, "404");
  EXPECT_EQ((*unknown)->user, nullptr);
  EXPECT_EQ((*unknown)->service, nullptr);
  EXPECT_EQ(query_.Note(As(ada_), (*unknown)->id).value()->user, nullptr);

  struct Case {
    model::NewNote input;
    std::string error;
  };
  // The first case shows that an empty user ID is a parse error. In the second both IDs are bad
  // and the user is reported, so it is parsed first. 4294967296 is 2 to the power 32, one more
  // than a 32-bit unsigned number can hold.
  const std::vector<Case> cases = {
      {{"t", "c", "", Id(service_.id)}, "invalid user ID: parsing \"\": invalid syntax"},
      {{"t", "c", "u", "s"}, "invalid user ID: parsing \"u\": invalid syntax"},
      {{"t", "c", Id(ada_.id), "4294967296"},
       "invalid service ID: parsing \"4294967296\": value out of range"},
  };
  const std::size_t before = NoteCount();
  // Drops the lines left by the calls above, so that the empty log expected at the end speaks for
  // the refused calls alone.
  TakeLog();
  for (const auto& c : cases) EXPECT_EQ(testing::ErrorOf(mutation_.CreateNote(As(ada_), c.input)), c.error);
  EXPECT_EQ(NoteCount(), before);
  EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(NotesTest, UpdateNoteKeepsWhatIsAbsentAndReplacesWhatIsGiven) {
  struct Case {
    std::string name;
    model::UpdateNoteInput input;
    std::string title, content, user_id, service_id;
  };
  const std::string ada = Id(ada_.id), bob = Id(bob_.id), svc = Id(service_.id);
  // Inputs list title, content, user ID and service ID in that order. {} means absent and keeps
  // the stored value, while "" is a given text and replaces it, so the title "t" becomes "".
  const std::vector<Case> cases = {
      {"nothing", {}, "t", "content of t", ada, svc},
      {"empty texts", {"", "", {}, {}}, "", "", ada, svc},
      {"keys", {{}, {}, bob, "77"}, "t", "content of t", bob, "77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh note per case keeps one case's changes out of the next.
    auto note = temp_.AddNote("t", ada_.id, service_.id);
    auto updated = mutation_.UpdateNote(AsAdmin(ada_), Id(note.id), c.input);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    EXPECT_EQ((*updated)->title, c.title);
    auto read = query_.Note(As(ada_), Id(note.id)).value();
    EXPECT_EQ(read->title, c.title);
    EXPECT_EQ(read->content, c.content);
    EXPECT_EQ(read->user_id, c.user_id);
    EXPECT_EQ(read->service_id, c.service_id);
    EXPECT_EQ((*updated)->user != nullptr, read->user != nullptr);
    // The update logs the title after the change, the query logs the ID. Taking the log here also
    // empties it for the next case.
    EXPECT_THAT(TakeLog(), ElementsAre(Line("ada@example.com", "UPDATE_NOTE", c.title),
                                       Line("ada@example.com", "QUERY_NOTE", Id(note.id))));
  }

  auto note = temp_.AddNote("t", ada_.id, service_.id);
  // A key cannot be cleared, and a late fault leaves the earlier fields unwritten too.
  EXPECT_EQ(testing::ErrorOf(mutation_.UpdateNote(AsAdmin(ada_), Id(note.id), {"new", {}, "", {}})),
            "invalid user ID: parsing \"\": invalid syntax");
  // The title and bob's ID are both good and only the last field fails, so the read below would
  // show "new" or bob if fields were saved one by one.
  EXPECT_EQ(testing::ErrorOf(mutation_.UpdateNote(AsAdmin(ada_), Id(note.id), {"new", {}, bob, "x"})),
            "invalid service ID: parsing \"x\": invalid syntax");
  auto read = query_.Note(As(ada_), Id(note.id)).value();
  EXPECT_EQ(read->title, "t");
  EXPECT_EQ(read->user_id, ada);
}

TEST_F(NotesTest, CreateServiceMustNameTheCallerAsCreator) {
  struct Case {
    std::string created_by;
    std::vector<std::string> participants;
    std::optional<std::string> error;
  };
  // The cases pin the order of the checks: the creator must parse, then equal the caller, and only
  // then are participants parsed and looked up. The last case shows that IDs are compared as
  // numbers: with ada's ID 1, "001" is still ada.
  const std::vector<Case> cases = {
      {Id(bob_.id), {}, "unauthorized: createdById must be the caller's ID"},
      {"404", {}, "unauthorized: createdById must be the caller's ID"},
      {Id(bob_.id), {"999"}, "unauthorized: createdById must be the caller's ID"},  // before any lookup
      {"me", {}, "invalid created by ID: parsing \"me\": invalid syntax"},
      {Id(ada_.id), {Id(bob_.id), "x"}, "invalid participant ID: parsing \"x\": invalid syntax"},
      {Id(ada_.id), {Id(bob_.id), "999"}, "participant not found: record not found"},
      {"00" + Id(ada_.id), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::size_t before = ServiceCount();
    auto created = mutation_.CreateService(As(ada_), {"s", {}, c.created_by, c.participants});
    EXPECT_EQ(testing::ErrorOf(created), c.error) << c.created_by;
    // Adds one row for the case without an error and none for the others, including the one where
    // bob is a good participant and "999" is not.
    EXPECT_EQ(ServiceCount(), before + (c.error ? 0 : 1));
  }
  // Six of the seven cases are refused, and a refused call logs nothing, so a single line remains.
  EXPECT_THAT(TakeLog(), ElementsAre(Line("ada@example.com", "CREATE_SERVICE", "s")));
}

TEST_F(NotesTest, CreateServiceShowsItsCreatorParticipantsAndTasks) {
  // Cyd is named twice but must be listed once. The match below ignores order, so callers get no
  // promise about the order of participants.
  auto service =
      mutation_.CreateService(As(ada_), {"s", {}, Id(ada_.id), {Id(cyd_.id), Id(bob_.id), Id(cyd_.id)}});
  ASSERT_TRUE(service.ok());
  EXPECT_EQ((*service)->created_by->email, "ada@example.com");
  EXPECT_THAT((*service)->created_by->roles, IsEmpty());
  EXPECT_THAT(Emails((*service)->participants),
              UnorderedElementsAreArray({"bob@example.com", "cyd@example.com"}));
  EXPECT_THAT((*service)->tasks, IsEmpty());
  EXPECT_FALSE((*service)->description.has_value());
}

TEST_F(NotesTest, UpdateServiceKeepsWhatIsAbsentAndReplacesWhatIsGiven) {
  struct Case {
    std::string name;
    model::UpdateServiceInput input;
    std::optional<std::string> description;
    std::vector<std::string> participants;
  };
  const std::string bob = Id(bob_.id), cyd = Id(cyd_.id);
  // Inputs list name, description, creator and participants. An empty description clears the
  // field, unlike a note's content, which becomes an empty text. A given participant list replaces
  // the whole set: {cyd} leaves cyd alone, without ada and bob.
  const std::vector<Case> cases = {
      {"nothing", {}, "about", {"ada@example.com", "bob@example.com"}},
      {"empty description", {{}, "", {}, {}}, std::nullopt, {"ada@example.com", "bob@example.com"}},
      {"one participant", {{}, {}, {}, {cyd}}, "about", {"cyd@example.com"}},
      {"one participant twice", {{}, {}, {}, {bob, bob}}, "about", {"bob@example.com"}},
      {"another creator is ignored", {{}, {}, cyd, {}}, "about", {"ada@example.com", "bob@example.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = mutation_.CreateService(As(ada_), {"s", "about", Id(ada_.id), {Id(ada_.id), bob}});
    ASSERT_TRUE(created.ok());
    auto updated = mutation_.UpdateService(AsAdmin(ada_), (*created)->id, c.input);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    EXPECT_EQ((*updated)->description, c.description);
    EXPECT_THAT(Emails((*updated)->participants), UnorderedElementsAreArray(c.participants));
    EXPECT_EQ((*updated)->created_by->email, "ada@example.com");
    auto read = query_.Service(As(ada_), (*created)->id).value();
    EXPECT_EQ(read->description, c.description);
    EXPECT_THAT(Emails(read->participants), UnorderedElementsAreArray(c.participants));
    // Holds for the case that names cyd as creator too: an update ignores that field, whereas
    // creation refuses a creator who is not the caller.
    EXPECT_EQ(read->created_by_id, Id(ada_.id));
  }
  // The new name and cyd are valid, but the unknown participant fails the whole update, so the
  // name read below is still "svc".
  EXPECT_EQ(
      testing::ErrorOf(mutation_.UpdateService(AsAdmin(ada_), Id(service_.id), {"n", {}, {}, {cyd, "999"}})),
      "participant not found: record not found");
  EXPECT_EQ(query_.Service(As(ada_), Id(service_.id)).value()->name, "svc");
}

TEST_F(NotesTest, ADeletedServiceDropsOutOfItsNotes) {
  auto note = temp_.AddNote("t", ada_.id, service_.id);
  EXPECT_EQ(mutation_.DeleteService(AsAdmin(ada_), Id(service_.id)).value(), true);
  auto read = query_.Note(As(ada_), Id(note.id)).value();
  // The note keeps the key of the deleted service while the service itself reads as null, so a
  // service ID in a note is no proof that the service exists.
  EXPECT_EQ(read->service_id, Id(service_.id));
  EXPECT_EQ(read->service, nullptr);
  // The note also stays in the list: deleting a service neither removes its notes nor makes
  // listing them fail.
  EXPECT_THAT(query_.Notes(As(ada_)).value(),
              ElementsAreArray({::testing::Pointee(::testing::Field(&model::Note::id, Id(note.id)))}));
}

}  // namespace
}  // namespace graph
