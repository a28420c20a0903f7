// Messages, and the events that tell their receivers.
#include "graph/testing/domain_fixture.hpp"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Sets up four users and gives each test streams that stand for their live subscriptions.
// Subscribe must run before the call under test, and the destructor cancels every subscription
// that a test opened.
class MessagesTest : public testing::DomainTest {
 protected:
  MessagesTest() {
    for (const char* email : {"u1@example.com", "u2@example.com", "u3@example.com", "u4@example.com"}) {
      users_.push_back(temp_.AddUser(email));
    }
  }
  ~MessagesTest() override {
    for (auto& cancel : cancels_) cancel.Cancel();
  }
  const models::User& U(int n) { return users_[n - 1]; }
  std::string Id(int n) { return std::to_string(U(n).id); }

  std::shared_ptr<MessageStream> Subscribe(int n) {
    auto [ctx, cancel] = As(U(n)).WithCancel();
    // Kept so that the destructor can end the subscription; the returned stream does not carry its
    // canceller.
    cancels_.push_back(cancel);
    auto stream = subscription_.MessageAdded(ctx);
    EXPECT_TRUE(stream.ok());
    return *stream;
  }
  // Takes out what is queued and stops at the first empty pop. As this empties the stream, the
  // next case starts with nothing left over.
  static std::vector<std::string> Contents(MessageStream& stream) {
    std::vector<std::string> out;
    while (auto message = stream.TryPop()) out.push_back((*message)->content);
    return out;
  }
  std::size_t MessageCount() { return store().ListMessages()->size(); }

  std::vector<models::User> users_;
  std::vector<platform::Canceller> cancels_;
};

// The streams stay open across all cases, and each case has its own content, so an event from an
// earlier case would show up as a mismatch.
TEST_F(MessagesTest, CreateMessageTellsEachReceiverButTheSenderOnce) {
  std::vector<std::shared_ptr<MessageStream>> streams = {Subscribe(1), Subscribe(2), Subscribe(3),
                                                         Subscribe(4)};
  struct Case {
    int sender;
    std::vector<int> receivers;
    std::vector<std::string> stored;  // receivers' e-mails
    std::vector<int> told;
  };
  // The third case covers most at once: user 1 sends to 4, 3, 4 and 1. User 4 is stored and told
  // once despite the repeat, and user 1 is stored as a receiver but not told.
  const std::vector<Case> cases = {
      {2, {2, 3}, {"u2@example.com", "u3@example.com"}, {3}},
      {1, {3, 3}, {"u3@example.com"}, {3}},
      {1, {4, 3, 4, 1}, {"u1@example.com", "u3@example.com", "u4@example.com"}, {3, 4}},
      {1, {}, {}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string content = "message " + std::to_string(++n);
    std::vector<std::string> ids;
    for (int r : c.receivers) ids.push_back(Id(r));
    auto message = mutation_.CreateMessage(As(U(c.sender)), {content, ids});
    ASSERT_TRUE(message.ok()) << message.error().message;
    EXPECT_EQ((*message)->sender->email, U(c.sender).email);
    std::vector<std::string> emails;
    for (const auto& user : (*message)->receiver_objects) emails.push_back(user.email);
    EXPECT_THAT(emails, ::testing::UnorderedElementsAreArray(c.stored)) << content;
    // The converted message has two receiver fields; the repeats must be gone from both.
    EXPECT_EQ((*message)->receivers.size(), c.stored.size());
    for (int u = 1; u <= 4; ++u) {
      const bool told = std::find(c.told.begin(), c.told.end(), u) != c.told.end();
      // Comparing the whole list catches a second delivery as well as a missing one.
      EXPECT_EQ(Contents(*streams[u - 1]),
                told ? std::vector<std::string>{content} : std::vector<std::string>{})
          << content << " to user " << u;
    }
  }
}

// A valid receiver stands beside the bad one in each case, so the empty stream of user 3 shows
// that nobody is told before the whole list has resolved.
TEST_F(MessagesTest, ABadReceiverStoresAndTellsNothing) {
  auto threes = Subscribe(3);
  struct Case {
    std::vector<std::string> receivers;
    std::string error;
  };
  // The second case needs 999 to belong to no user. The first and last fail in parsing, before any
  // lookup of the bad entry.
  const std::vector<Case> cases = {
      {{Id(3), "x"}, "invalid receiver ID: parsing \"x\": invalid syntax"},
      {{Id(3), "999"}, "receiver not found: record not found"},
      {{"", Id(3)}, "invalid receiver ID: parsing \"\": invalid syntax"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::ErrorOf(mutation_.CreateMessage(As(U(1)), {"hi", c.receivers})), c.error);
  }
  EXPECT_EQ(MessageCount(), 0u);
  EXPECT_THAT(Contents(*threes), IsEmpty());
  // A failed create leaves no log line either.
  EXPECT_THAT(TakeLog(), IsEmpty());
}

// The returned content keeps its real line break, while the log shows a backslash and an n in its
// place, so one message cannot spread over two log lines.
TEST_F(MessagesTest, TheLogCarriesTheWholeContentOnOneLine) {
  auto message = mutation_.CreateMessage(As(U(1)), {"line one\nline two", {Id(2)}});
  ASSERT_TRUE(message.ok());
  EXPECT_EQ((*message)->content, "line one\nline two");
  EXPECT_THAT(TakeLog(), ElementsAre(Line("u1@example.com", "CREATE_MESSAGE",
                                          "id=" + (*message)->id + " content=line one\\nline two")));
}

TEST_F(MessagesTest, UpdateMessageKeepsWhatIsAbsentReplacesWhatIsGivenAndTellsNobody) {
  std::vector<std::shared_ptr<MessageStream>> streams = {Subscribe(2), Subscribe(3), Subscribe(4)};
  struct Case {
    std::string name;
    model::UpdateMessageInput input;
    std::string content;
    std::vector<std::string> receivers;
  };
  // The input's fields are content, then receivers. In the second case the content is present but
  // empty and clears the text; in the third, {} leaves the content absent and "hello" stays.
  const std::vector<Case> cases = {
      {"nothing", {}, "hello", {"u2@example.com", "u3@example.com"}},
      {"empty content", {"", {}}, "", {"u2@example.com", "u3@example.com"}},
      {"receivers", {{}, {Id(4)}}, "hello", {"u4@example.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh message, so no case sees the changes of another.
    models::Message stored = temp_.AddMessage(U(1).id, "hello", {U(2), U(3)});
    // The added zero tells the given text from the parsed key: "07" finds message 7, and the log
    // expected below must repeat "07" as it was given.
    auto updated = mutation_.UpdateMessage(AsAdmin(U(1)), "0" + std::to_string(stored.id), c.input);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    EXPECT_EQ((*updated)->content, c.content);
    EXPECT_EQ((*updated)->sender->email, "u1@example.com");
    // Reads the message again through the query, so the check covers what was stored and not just
    // what the update returned. This read also adds the QUERY_MESSAGE line expected below.
    auto read = query_.Message(As(U(1)), std::to_string(stored.id)).value();
    std::vector<std::string> emails;
    for (const auto& user : read->receiver_objects) emails.push_back(user.email);
    EXPECT_THAT(emails, ::testing::UnorderedElementsAreArray(c.receivers));
    EXPECT_EQ(read->content, c.content);
    EXPECT_THAT(TakeLog(),
                ElementsAre(Line("u1@example.com", "UPDATE_MESSAGE", "0" + std::to_string(stored.id)),
                            Line("u1@example.com", "QUERY_MESSAGE", std::to_string(stored.id))));
  }
  for (auto& stream : streams) EXPECT_THAT(Contents(*stream), IsEmpty());

  models::Message stored = temp_.AddMessage(U(1).id, "hello", {U(2)});
  // The new content is set on the loaded record before the receivers are looked up. The failure on
  // 999 must therefore end the update before the save, and the next read still finds "hello".
  EXPECT_EQ(testing::ErrorOf(
                mutation_.UpdateMessage(AsAdmin(U(1)), std::to_string(stored.id), {"new", {Id(3), "999"}})),
            "receiver not found: record not found");
  EXPECT_EQ(query_.Message(As(U(1)), std::to_string(stored.id)).value()->content, "hello");
}

TEST_F(MessagesTest, EveryCallerSeesEveryMessage) {
  temp_.AddMessage(U(1).id, "a", {U(2)});
  temp_.AddMessage(U(2).id, "b", {U(1)});
  // User 4 neither sent nor received either message, yet gets both.
  auto all = query_.Messages(As(U(4)));
  ASSERT_TRUE(all.ok());
  std::vector<std::string> contents;
  for (const auto& message : *all) contents.push_back(message->content + " from " + message->sender->email);
  EXPECT_THAT(contents, UnorderedElementsAre("a from u1@example.com", "b from u2@example.com"));
}

}  // namespace
}  // namespace graph
