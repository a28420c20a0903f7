/*
 * Holds the state behind all operations and routes events to subscribers. Mutation, Query and
 * Subscription each make a new view that refers back to this object, while two registries, one for
 * tasks and one for messages, map a user id to that user's queues. A reader subscribes, takes
 * events from its queue and hands the queue back; publishing offers an event to the queues
 * registered at that moment.
 */
#include "graph/resolver.hpp"

#include <algorithm>
#include <utility>

#include "auth/auth.hpp"

namespace graph {

Resolver::Resolver(models::Store db, std::shared_ptr<const auth::Tokens> tokens)
    : db_(std::move(db)),
      tokens_(std::move(tokens)),
      task_subscribers_(std::make_shared<SubscriberRegistry<TaskEvent>>()),
      message_subscribers_(std::make_shared<SubscriberRegistry<MessageEvent>>()) {}

Resolver::~Resolver() = default;

// The view keeps a plain reference to this Resolver, so it must not outlive it.
std::unique_ptr<MutationResolver> Resolver::Mutation() { return std::make_unique<mutationResolver>(*this); }

std::unique_ptr<QueryResolver> Resolver::Query() { return std::make_unique<queryResolver>(*this); }

std::unique_ptr<SubscriptionResolver> Resolver::Subscription() {
  return std::make_unique<subscriptionResolver>(*this);
}

std::shared_ptr<TaskEventQueue> Resolver::SubscribeToTasks(std::uint64_t user_id) {
  return task_subscribers_->Subscribe(user_id);
}

// The queue must not be null: it is closed even if it is no longer registered.
void Resolver::UnsubscribeFromTasks(std::uint64_t user_id, const std::shared_ptr<TaskEventQueue>& queue) {
  task_subscribers_->Unsubscribe(user_id, queue);
}

void Resolver::PublishTaskEvent(model::TaskPtr task, std::optional<std::uint64_t> assignee_id,
                                std::string_view event_type) {
  if (!assignee_id.has_value()) return;
  // The event gets its own copy of the type text, since the view may not outlive the call.
  task_subscribers_->Publish(*assignee_id, TaskEvent{std::move(task), *assignee_id, std::string(event_type)});
}

std::shared_ptr<MessageEventQueue> Resolver::SubscribeToMessages(std::uint64_t user_id) {
  return message_subscribers_->Subscribe(user_id);
}

void Resolver::UnsubscribeFromMessages(std::uint64_t user_id,
                                       const std::shared_ptr<MessageEventQueue>& queue) {
  message_subscribers_->Unsubscribe(user_id, queue);
}

void Resolver::PublishMessageEvent(model::MessagePtr message, const std::vector<std::uint64_t>& user_ids) {
  // A receiver named twice still gets the message once.
  std::vector<std::uint64_t> distinct;
  distinct.reserve(user_ids.size());
  for (std::uint64_t id : user_ids) {
    // Keeps first occurrences in order: 7, 3, 7 becomes 7, 3.
    if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
  }
  // The list is copied, not moved, because the loop below still walks it. Each event carries all
  // receivers, which MessageFor checks.
  const MessageEvent event{std::move(message), distinct};
  for (std::uint64_t id : distinct) message_subscribers_->Publish(id, event);
}

// A user without queues counts as 0.
std::size_t Resolver::TaskSubscriberCount(std::uint64_t user_id) const {
  return task_subscribers_->Count(user_id);
}

std::size_t Resolver::MessageSubscriberCount(std::uint64_t user_id) const {
  return message_subscribers_->Count(user_id);
}

}  // namespace graph
