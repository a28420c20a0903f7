// The event fan-out: registries, publishing that never waits, and the subscription relays.
#include "graph/resolver.hpp"

#include <atomic>
#include <thread>

#include "graph/testing/domain_fixture.hpp"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Only the title is set, because Drain and the expectations recognise a task by nothing else.
model::TaskPtr TaskTitled(std::string title) {
  auto task = std::make_shared<model::Task>();
  task->title = std::move(title);
  return task;
}

model::MessagePtr MessageSaying(std::string content) {
  auto message = std::make_shared<model::Message>();
  message->content = std::move(content);
  return message;
}

// Empties a queue without waiting and turns each item into text. A queue taken straight from the
// registry holds events, so a task reads "created a"; a relay's stream holds bare records, so the
// same task reads "a".
template <class Queue>
std::vector<std::string> Drain(Queue& queue) {
  std::vector<std::string> out;
  // TryPop gives an empty optional when nothing is ready, which ends the loop whether the queue is
  // still open or already closed.
  while (auto item = queue.TryPop()) {
    // The branch is chosen at compile time because the item types share no members: item->task
    // would not compile for a bare task pointer. In the last two branches the item is an optional
    // around a pointer, hence the dereference before the arrow.
    if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, TaskEvent>) {
      out.push_back(item->event_type + " " + item->task->title);
    } else if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, MessageEvent>) {
      out.push_back(item->message->content);
    } else if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, model::TaskPtr>) {
      out.push_back((*item)->title);
    } else {
      out.push_back((*item)->content);
    }
  }
  return out;
}

// The user exists only in memory. That is enough here, since subscriptions are registered under
// the id carried by the context.
models::User UserWithId(models::Key id) {
  models::User user;
  user.id = id;
  user.email = "user" + std::to_string(id) + "@example.com";
  return user;
}

class FanOutTest : public testing::DomainTest {};

TEST_F(FanOutTest, TaskEventsReachOnlyTheAssigneesQueues) {
  auto five_a = resolver_.SubscribeToTasks(5);
  auto five_b = resolver_.SubscribeToTasks(5);
  auto six = resolver_.SubscribeToTasks(6);
  resolver_.PublishTaskEvent(TaskTitled("a"), 5, "created");
  // A task without an assignee belongs to nobody's queue, so "b" must turn up in none of the
  // three.
  resolver_.PublishTaskEvent(TaskTitled("b"), std::nullopt, "created");
  // Nobody subscribed as 7; publishing to an id without queues is no error.
  resolver_.PublishTaskEvent(TaskTitled("c"), 7, "updated");

  EXPECT_THAT(Drain(*five_a), ElementsAre("created a"));
  EXPECT_THAT(Drain(*five_b), ElementsAre("created a"));
  EXPECT_THAT(Drain(*six), IsEmpty());
}

// A queue holds ten events, and when it is full the newest is dropped, not the oldest. Of the
// events 0 to 11, `full` therefore keeps 0 to 9.
TEST_F(FanOutTest, AFullQueueLosesTheEventAndPublishingGoesOn) {
  auto full = resolver_.SubscribeToTasks(5);
  auto other = resolver_.SubscribeToTasks(5);
  std::vector<std::string> first_ten;
  for (int i = 0; i < 12; ++i) {
    resolver_.PublishTaskEvent(TaskTitled(std::to_string(i)), 5, "created");
    if (i < 10) first_ten.push_back("created " + std::to_string(i));
    // Event 10 was published just before this drain, while `other` still held 0 to 9, so it is
    // lost there as well. The drain makes room, and 11 is the only event left at the end.
    if (i == 10) Drain(*other);  // the reader of `other` keeps up; `full`'s does not
  }
  EXPECT_THAT(Drain(*full), ElementsAreArray(first_ten));
  EXPECT_THAT(Drain(*other), ElementsAre("created 11"));
}

TEST_F(FanOutTest, AMessageReachesEachDistinctReceiverOnce) {
  auto three = resolver_.SubscribeToMessages(3);
  auto four = resolver_.SubscribeToMessages(4);
  resolver_.PublishMessageEvent(MessageSaying("hi"), {3, 4, 3, 3});

  auto event = three->TryPop();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->message->content, "hi");
  // The event carries the receivers without repeats: {3, 4, 3, 3} has become 3, 4.
  EXPECT_THAT(event->receiver_ids, ElementsAre(3u, 4u));
  // Id 3 was named three times, so a second event here would mean the repeats had been published
  // too.
  EXPECT_FALSE(three->TryPop().has_value());
  EXPECT_THAT(Drain(*four), ElementsAre("hi"));
}

TEST_F(FanOutTest, EachTaskRelayPassesOnlyItsOwnKind) {
  auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
  auto created = subscription_.TaskCreated(ctx);
  auto updated = subscription_.TaskUpdated(ctx);
  auto deleted = subscription_.TaskDeleted(ctx);
  // Checked before any stream is used: in **created the first star opens the result and the second
  // the pointer to the queue.
  ASSERT_TRUE(created.ok() && updated.ok() && deleted.ok());
  // Each relay has its own entry in the registry, even though all three belong to the same user.
  EXPECT_EQ(resolver_.TaskSubscriberCount(5), 3u);

  // "renamed" matches none of the relays and must vanish from all three streams.
  for (const char* kind : {"created", "updated", "deleted", "renamed"}) {
    resolver_.PublishTaskEvent(TaskTitled(std::string("t-") + kind), 5, kind);
  }
  resolver_.PublishTaskEvent(nullptr, 5, "created");  // an event without a task is dropped
  resolver_.PublishTaskEvent(TaskTitled("not mine"), 6, "created");

  EXPECT_THAT(Drain(**created), ElementsAre("t-created"));
  EXPECT_THAT(Drain(**updated), ElementsAre("t-updated"));
  EXPECT_THAT(Drain(**deleted), ElementsAre("t-deleted"));
  cancel.Cancel();
}

TEST_F(FanOutTest, TheMessageRelayPassesOnlyEventsNamingTheCaller) {
  auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
  auto added = subscription_.MessageAdded(ctx);
  ASSERT_TRUE(added.ok());
  resolver_.PublishMessageEvent(MessageSaying("to 4 and 5"), {4, 5});
  // Put straight into 5's queue, naming others only: the relay drops it.
  resolver_.message_subscribers()->Publish(5, MessageEvent{MessageSaying("to 6"), {6}});
  // This one is stopped earlier than the last: 5 is not a receiver, so the event never enters 5's
  // queue and the relay has nothing to filter.
  resolver_.PublishMessageEvent(MessageSaying("to 6 again"), {6});
  EXPECT_THAT(Drain(**added), ElementsAre("to 4 and 5"));
  cancel.Cancel();
}

TEST_F(FanOutTest, AStalledReaderFindsTheFirstTenAndTheRestWereDropped) {
  auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
  auto created = subscription_.TaskCreated(ctx);
  ASSERT_TRUE(created.ok());
  std::vector<std::string> first_ten;
  // 25 is more than twice ten on purpose: if the relay's stream buffered ten on top of the
  // registry's queue, twenty titles would come out instead of 0 to 9.
  for (int i = 0; i < 25; ++i) {
    resolver_.PublishTaskEvent(TaskTitled(std::to_string(i)), 5, "created");
    if (i < 10) first_ten.push_back(std::to_string(i));
  }
  EXPECT_THAT(Drain(**created), ElementsAreArray(first_ten));
  // Dropping events does not end the subscription; once the reader has made room, the next event
  // gets through.
  resolver_.PublishTaskEvent(TaskTitled("later"), 5, "created");
  EXPECT_THAT(Drain(**created), ElementsAre("later"));
  cancel.Cancel();
}

TEST_F(FanOutTest, TheReaderIsCalledBackWhenARecordArrives) {
  auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
  auto created = subscription_.TaskCreated(ctx);
  ASSERT_TRUE(created.ok());
  int calls = 0;
  (*created)->OnReady([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  resolver_.PublishTaskEvent(TaskTitled("x"), 5, "created");
  // Read straight after publishing with no wait, so the callback must have run by the time
  // PublishTaskEvent returns.
  EXPECT_EQ(calls, 1);
  cancel.Cancel();
}

TEST_F(FanOutTest, AnEndedSubscriptionClosesItsStreamAndLeavesTheRegistry) {
  auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
  auto created = subscription_.TaskCreated(ctx);
  auto added = subscription_.MessageAdded(ctx);
  ASSERT_TRUE(created.ok() && added.ok());
  resolver_.PublishTaskEvent(TaskTitled("before"), 5, "created");
  bool woken = false;
  (*added)->OnReady([&] { woken = true; });

  cancel.Cancel();
  // No message was ever published, so it is the end of the stream alone that wakes the reader.
  EXPECT_TRUE(woken);
  // The counts are read at once, so both entries must be gone by the time Cancel returns.
  EXPECT_EQ(resolver_.TaskSubscriberCount(5), 0u);
  EXPECT_EQ(resolver_.MessageSubscriberCount(5), 0u);
  resolver_.PublishTaskEvent(TaskTitled("after"), 5, "created");
  EXPECT_THAT(Drain(**created), ElementsAre("before"));  // what was passed on can still be read
  EXPECT_TRUE((*created)->Finished());
  EXPECT_TRUE((*added)->Finished());

  // Subscribing in a loop leaves nothing behind.
  for (int i = 0; i < 200; ++i) {
    auto [loop_ctx, loop_cancel] = As(UserWithId(5)).WithCancel();
    ASSERT_TRUE(subscription_.TaskUpdated(loop_ctx).ok());
    loop_cancel.Cancel();
  }
  EXPECT_EQ(resolver_.TaskSubscriberCount(5), 0u);
}

TEST_F(FanOutTest, ASubscriptionWhoseContextHasEndedGivesAClosedStream) {
  auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
  cancel.Cancel();
  auto created = subscription_.TaskCreated(ctx);
  // An ended context is not an error: the call succeeds, but the stream is already closed and
  // nothing is registered.
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE((*created)->Finished());
  EXPECT_EQ(resolver_.TaskSubscriberCount(5), 0u);
}

TEST_F(FanOutTest, StreamsEndWhenTheirResolverGoes) {
  // A resolver separate from the fixture's, so that it can be destroyed while its streams are
  // still held.
  auto root = std::make_unique<Resolver>(temp_.store(), tokens_);
  subscriptionResolver subscriptions(*root);
  auto created = subscriptions.TaskCreated(As(UserWithId(5)));  // a context that never ends
  auto added = subscriptions.MessageAdded(As(UserWithId(5)));
  ASSERT_TRUE(created.ok() && added.ok());
  root->PublishTaskEvent(TaskTitled("x"), 5, "created");
  // Neither context can end, so only the resolver's destruction can close these streams.
  // `subscriptions` was built on *root and must not be used from here on; the streams themselves
  // stay readable.
  root.reset();
  EXPECT_THAT(Drain(**created), ElementsAre("x"));
  EXPECT_TRUE((*created)->Finished());
  EXPECT_TRUE((*added)->Finished());
}

TEST_F(FanOutTest, OtherSubscriptionsOfTheUserLiveOn) {
  // Both contexts carry the same user but end separately, so cancelling one must remove only its
  // own entry.
  auto [ended_ctx, end] = As(UserWithId(5)).WithCancel();
  auto [live_ctx, cancel] = As(UserWithId(5)).WithCancel();
  auto ended = subscription_.TaskCreated(ended_ctx);
  auto live = subscription_.TaskCreated(live_ctx);
  ASSERT_TRUE(ended.ok() && live.ok());
  end.Cancel();
  resolver_.PublishTaskEvent(TaskTitled("x"), 5, "created");
  EXPECT_THAT(Drain(**live), ElementsAre("x"));
  EXPECT_EQ(resolver_.TaskSubscriberCount(5), 1u);
  cancel.Cancel();
}

// Publishers, subscribers and cancellations at once: nothing is lost from the registry, nothing
// left behind, and no thread waits on another (run under the sanitizers too).
TEST_F(FanOutTest, ConcurrentSubscribeCancelAndPublish) {
  constexpr int kThreads = 4, kRounds = 300;
  // Holds all the threads back until every one exists, so that their rounds overlap.
  std::atomic<bool> go{false};
  std::atomic<int> delivered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        auto [ctx, cancel] = As(UserWithId(5)).WithCancel();
        auto stream = subscription_.TaskCreated(ctx);
        // Leaving early makes the delivered total fall short, so a failed subscription still shows
        // in the last check.
        if (!stream.ok()) return;
        (*stream)->OnReady([&delivered] { ++delivered; });
        resolver_.PublishTaskEvent(TaskTitled("x"), 5, "created");
        cancel.Cancel();
      }
    });
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) resolver_.PublishTaskEvent(TaskTitled("y"), 5, "created");
    });
  }
  go = true;
  // Joining comes first because the threads use these locals by reference and the counts are final
  // only when every cancel is done.
  for (auto& th : threads) th.join();
  EXPECT_EQ(resolver_.TaskSubscriberCount(5), 0u);
  // 4 threads of 300 rounds make 1200 streams. A stream may see several records and then its end,
  // yet must count once, so a callback runs a single time for each OnReady.
  EXPECT_EQ(delivered.load(), kThreads * kRounds);  // each stream was woken: by a record or its end
}

}  // namespace
}  // namespace graph
