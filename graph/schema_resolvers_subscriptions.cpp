// The four subscriptions: a queue registered for the caller, and a relay that passes the caller's
// events of one kind to the subscription's output queue until its context ends. The relay waits by
// callback, never on a thread.
#include <functional>

#include "graph/event_relay.hpp"
#include "graph/resolver.hpp"
#include "graph/schema_resolvers_common.hpp"

namespace graph {
namespace {

using namespace internal;  // NOLINT: the operations share these rules

// A subscription's output queue, fed with the records that pass picks from the caller's events; it closes
// when the relay ends.
template <class Event, class Record>
std::shared_ptr<platform::AsyncQueue<Record>> StartRelay(
    const platform::Context& ctx, const std::shared_ptr<SubscriberRegistry<Event>>& registry,
    std::uint64_t user_id, std::function<Record(const Event&)> pick) {
  auto out = std::make_shared<platform::AsyncQueue<Record>>(kSubscriberQueueSize);
  EventRelay<Event>::Start(
      ctx, registry, user_id, registry->Subscribe(user_id),
      [out, pick = std::move(pick)](const Event& event) {
        if (Record record = pick(event)) (void)out->TryPush(std::move(record));
      },
      [out] { out->Close(); });
  return out;
}

Result<std::shared_ptr<TaskStream>> SubscribeTasks(const platform::Context& ctx, Resolver& resolver,
                                                   std::string kind) {
  KUV_TRY(auto caller, RequireCaller(ctx));
  return StartRelay<TaskEvent, model::TaskPtr>(ctx, resolver.task_subscribers(), caller->id,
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
  KUV_TRY(auto caller, RequireCaller(ctx));
  const std::uint64_t me = caller->id;
  return StartRelay<MessageEvent, model::MessagePtr>(
      ctx, r_.message_subscribers(), me, [me](const MessageEvent& event) { return MessageFor(event, me); });
}

}  // namespace graph
