// The four subscriptions: a queue registered for the caller, and a relay that passes the caller's
// events of one kind to the subscription's output queue until its context ends. The relay waits by
// callback, never on a thread.
#include <atomic>
#include <functional>
#include <mutex>

#include "graph/resolver.hpp"
#include "graph/schema_resolvers_common.hpp"

namespace graph {
namespace {

using namespace internal;  // NOLINT: the operations share these rules

template <class Event, class Record>
class Relay : public std::enable_shared_from_this<Relay<Event, Record>> {
 public:
  // The record to pass on for an event, or null to drop it.
  using Pass = std::function<Record(const Event&)>;

  Relay(const std::shared_ptr<SubscriberRegistry<Event>>& registry, std::uint64_t user_id, Pass pass)
      : registry_(registry),
        user_id_(user_id),
        pass_(std::move(pass)),
        in_(registry->Subscribe(user_id_)),
        out_(std::make_shared<platform::AsyncQueue<Record>>(kSubscriberQueueSize)) {}

  static std::shared_ptr<platform::AsyncQueue<Record>> Start(
      const platform::Context& ctx, std::shared_ptr<SubscriberRegistry<Event>> registry,
      std::uint64_t user_id, Pass pass) {
    auto relay = std::make_shared<Relay>(registry, user_id, std::move(pass));
    std::weak_ptr<Relay> weak = relay;
    // Runs at once when ctx has already ended.
    platform::CancelSubscription on_end = ctx.OnCancel([weak] {
      if (auto self = weak.lock()) self->Stop();
    });
    {
      std::lock_guard lock(relay->mu_);
      if (!relay->stopped_) relay->on_end_ = std::move(on_end);
    }
    relay->Pump();
    return relay->out_;
  }

 private:
  bool Stopped() {
    std::lock_guard lock(mu_);
    return stopped_;
  }

  // Leaves the registry, so a subscription that ended costs publishers nothing, and ends the stream.
  void Stop() {
    platform::CancelSubscription on_end;
    {
      std::lock_guard lock(mu_);
      if (stopped_) return;
      stopped_ = true;
      on_end = std::move(on_end_);
    }
    if (auto registry = registry_.lock()) registry->Unsubscribe(user_id_, in_);
    in_->CancelWait();
    out_->Close();
  }

  // Passes on what is waiting, then leaves a callback for the next event. A callback that fires while
  // it is being left (an event arrived in between) makes this loop again rather than recurse.
  void Pump() {
    for (;;) {
      while (!Stopped()) {
        auto event = in_->TryPop();
        if (!event.has_value()) break;
        if (Record record = pass_(*event)) (void)out_->TryPush(std::move(record));
      }
      if (Stopped()) return;
      if (in_->Finished()) {  // the registry went away
        Stop();
        return;
      }
      auto fired = std::make_shared<std::atomic<int>>(kPending);
      in_->OnReady([self = this->shared_from_this(), fired] {
        int expected = kPending;
        if (fired->compare_exchange_strong(expected, kFiredEarly)) return;
        self->Pump();
      });
      int expected = kPending;
      if (fired->compare_exchange_strong(expected, kArmed)) return;
    }
  }

  static constexpr int kPending = 0, kFiredEarly = 1, kArmed = 2;

  // Weak: a relay must not keep its registry alive.
  const std::weak_ptr<SubscriberRegistry<Event>> registry_;
  const std::uint64_t user_id_;
  const Pass pass_;
  const std::shared_ptr<platform::AsyncQueue<Event>> in_;
  const std::shared_ptr<platform::AsyncQueue<Record>> out_;
  std::mutex mu_;
  bool stopped_ = false;
  platform::CancelSubscription on_end_;
};

Result<std::shared_ptr<TaskStream>> SubscribeTasks(const platform::Context& ctx, Resolver& resolver,
                                                   std::string kind) {
  auto caller = RequireCaller(ctx);
  if (!caller.ok()) return caller.error();
  return Relay<TaskEvent, model::TaskPtr>::Start(ctx, resolver.task_subscribers(), (*caller)->id,
                                                 [kind = std::move(kind)](const TaskEvent& event) {
                                                   return event.event_type == kind ? event.task : nullptr;
                                                 });
}

}  // namespace

Result<std::shared_ptr<TaskStream>> subscriptionResolver::TaskCreated(const platform::Context& ctx) const {
  return SubscribeTasks(ctx, r_, "created");
}

Result<std::shared_ptr<TaskStream>> subscriptionResolver::TaskUpdated(const platform::Context& ctx) const {
  return SubscribeTasks(ctx, r_, "updated");
}

Result<std::shared_ptr<TaskStream>> subscriptionResolver::TaskDeleted(const platform::Context& ctx) const {
  return SubscribeTasks(ctx, r_, "deleted");
}

Result<std::shared_ptr<MessageStream>> subscriptionResolver::MessageAdded(
    const platform::Context& ctx) const {
  auto caller = RequireCaller(ctx);
  if (!caller.ok()) return caller.error();
  const std::uint64_t me = (*caller)->id;
  return Relay<MessageEvent, model::MessagePtr>::Start(ctx, r_.message_subscribers(), me,
                                                       [me](const MessageEvent& event) -> model::MessagePtr {
                                                         for (std::uint64_t id : event.receiver_ids) {
                                                           if (id == me) return event.message;
                                                         }
                                                         return nullptr;
                                                       });
}

}  // namespace graph
