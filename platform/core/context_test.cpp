/*
 * Checks how values and cancellation pass from a context to those derived from it. The tests begin
 * with a default-constructed Context, which holds no value and is not cancelled, derive others
 * from it, and cancel through the handle that WithCancel returns beside the new context. Callbacks
 * count into locals captured by reference, so a counter is declared ahead of the subscription that
 * uses it and outlives it.
 */
#include "platform/core/context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace platform {
namespace {

const ContextKey<std::string> kName("name");
// Spelt like kName but a separate object: a value stored under one is not found through the other.
const ContextKey<std::string> kOtherWithSameText("name");

TEST(Context, NearestValueWinsAndKeysAreIdentities) {
  Context root;
  Context a = root.WithValue(kName, std::string("outer"));
  Context b = a.WithValue(kName, std::string("inner"));
  // Asserted, as the next lines dereference the pointer and a null one must end the test first.
  ASSERT_NE(b.Value(kName), nullptr);
  EXPECT_EQ(*b.Value(kName), "inner");
  EXPECT_EQ(*a.Value(kName), "outer");
  EXPECT_EQ(root.Value(kName), nullptr);
  EXPECT_EQ(b.Value(kOtherWithSameText), nullptr);
}

TEST(Context, CancelReachesChildrenNotParents) {
  auto [parent, cancel_parent] = Context().WithCancel();
  auto [child, cancel_child] = parent.WithCancel();
  Context child_value = child.WithValue(kName, std::string("x"));

  cancel_child.Cancel();
  EXPECT_TRUE(child.Cancelled());
  EXPECT_TRUE(child_value.Cancelled());
  EXPECT_FALSE(parent.Cancelled());

  // Derived once the child is already cancelled; only the parent's own cancel can reach it.
  auto [sibling, unused] = parent.WithCancel();
  cancel_parent.Cancel();
  EXPECT_TRUE(sibling.Cancelled());
}

TEST(Context, OnCancelRunsOnceAndAtOnceWhenAlreadyCancelled) {
  auto [ctx, cancel] = Context().WithCancel();
  int calls = 0;
  CancelSubscription sub = ctx.OnCancel([&] { ++calls; });
  cancel.Cancel();
  cancel.Cancel();
  EXPECT_EQ(calls, 1);

  int late = 0;
  // Registered after the cancel, so the callback has to run inside OnCancel itself: no later
  // Cancel call would bring late to 1.
  CancelSubscription late_sub = ctx.OnCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(Context, DroppedSubscriptionDoesNotRun) {
  auto [ctx, cancel] = Context().WithCancel();
  int calls = 0;
  {
    CancelSubscription sub = ctx.OnCancel([&] { ++calls; });
  }
  cancel.Cancel();
  EXPECT_EQ(calls, 0);
}

TEST(Context, BackgroundNeverCancels) {
  Context background;
  EXPECT_FALSE(background.Cancelled());
  int calls = 0;
  CancelSubscription sub = background.OnCancel([&] { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(Context, ConcurrentCancelAndSubscribe) {
  for (int round = 0; round < 200; ++round) {
    auto [ctx, cancel] = Context().WithCancel();
    std::atomic<int> calls{0};
    // The init-capture gives the thread its own copy of the context; before C++20 a lambda cannot
    // capture a structured binding by name.
    std::thread t([&, ctx = ctx] {
      for (int i = 0; i < 20; ++i) {
        // Destroyed at the end of each pass, so both adding and removing a registration race with
        // Cancel. How many callbacks run depends on timing, so the count is not checked.
        CancelSubscription s = ctx.OnCancel([&] { calls.fetch_add(1); });
      }
    });
    cancel.Cancel();
    t.join();
    EXPECT_TRUE(ctx.Cancelled());
  }
}

TEST(Context, ScopedValueSeesItsParentAndItsCancellation) {
  auto [parent, cancel] = Context().WithValue(kName, std::string("outer")).WithCancel();
  const ContextKey<int> kDepth("depth");
  int ran = 0;
  {
    const ScopedValue<int> scoped(parent, kDepth, 1);
    // The chain is parent (outer), scoped (depth 1), below (inner), deeper (depth 2); a lookup
    // stops at the nearest context that holds the key.
    const Context below = scoped.context().WithValue(kName, std::string("inner"));
    const ScopedValue<int> deeper(below, kDepth, 2);
    EXPECT_EQ(*scoped.context().Value(kName), "outer");
    EXPECT_EQ(*scoped.context().Value(kDepth), 1);
    EXPECT_EQ(*deeper.context().Value(kDepth), 2);
    EXPECT_EQ(*deeper.context().Value(kName), "inner");
    EXPECT_EQ(parent.Value(kDepth), nullptr);
    // Registrations made under a scoped context end with their subscription, as any other.
    CancelSubscription dropped = deeper.context().OnCancel([&] { ran += 10; });
    CancelSubscription kept = deeper.context().OnCancel([&] { ++ran; });
    dropped.Reset();
    cancel.Cancel();
    EXPECT_TRUE(deeper.context().Cancelled());
  }
  // The dropped callback would add 10, so 11 would mean that Reset left it registered.
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace platform
