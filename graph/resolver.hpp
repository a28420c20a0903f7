#pragma once
// The root of kuv's domain operations: the store, the token signer and the per-user event fan-out,
// with the three views that carry the 16 queries, 25 mutations and 4 subscriptions. The GraphQL
// binding reaches them through ResolverRoot; the agent endpoint calls the views directly.
//
// Every operation takes the request context first (it carries the caller and ends with the request)
// and returns a Result: the API record, a list of them, or true/false for deletes. The access check
// comes first ("unauthorized: authentication required", "unauthorized: missing task:update
// permission"), then identifiers ("invalid task ID: ..."), then the store ("task not found: record
// not found"). Each successful operation but login writes one line of the operation log.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/model/inputs.hpp"
#include "graph/model/models.hpp"
#include "models/store.hpp"
#include "platform/core/async_queue.hpp"
#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/core/work_pool.hpp"

namespace auth {
class Tokens;
}

namespace graph {

using platform::Result;

// What passes through the task registry: the task as the mutation returned it, the user whose
// queues it was offered to (the assignee), and "created", "updated" or "deleted".
struct TaskEvent {
  model::TaskPtr task;
  std::uint64_t user_id = 0;
  std::string event_type;
};

// What passes through the message registry: the message and the distinct ids it was offered to.
struct MessageEvent {
  model::MessagePtr message;
  std::vector<std::uint64_t> receiver_ids;
};

// The event's message when user is one of its receivers; otherwise null.
inline model::MessagePtr MessageFor(const MessageEvent& event, std::uint64_t user) {
  for (std::uint64_t id : event.receiver_ids) {
    if (id == user) return event.message;
  }
  return nullptr;
}

// Places in every subscriber queue and every subscription's output queue.
inline constexpr std::size_t kSubscriberQueueSize = 10;

using TaskEventQueue = platform::AsyncQueue<TaskEvent>;
using MessageEventQueue = platform::AsyncQueue<MessageEvent>;
// What a subscription operation returns: its records, closed once the subscription's context ends.
using TaskStream = platform::AsyncQueue<model::TaskPtr>;
using MessageStream = platform::AsyncQueue<model::MessagePtr>;

// Queues of one event kind by user id, in order of registration, under a reader-writer lock.
// Publishing never waits: each queue with a free place takes the event, a full one loses it.
template <class Event>
class SubscriberRegistry {
 public:
  using Queue = platform::AsyncQueue<Event>;

  SubscriberRegistry() = default;
  SubscriberRegistry(const SubscriberRegistry&) = delete;
  SubscriberRegistry& operator=(const SubscriberRegistry&) = delete;
  // Closes the queues still registered, which tells their readers to stop.
  ~SubscriberRegistry() {
    for (auto& [user_id, queues] : queues_) {
      for (auto& queue : queues) queue->Close();
    }
  }

  [[nodiscard]] std::shared_ptr<Queue> Subscribe(std::uint64_t user_id) {
    auto queue = std::make_shared<Queue>(kSubscriberQueueSize);
    std::unique_lock lock(mu_);
    queues_[user_id].push_back(queue);
    return queue;
  }

  // Takes the queue out and closes it; a queue already gone is left alone.
  void Unsubscribe(std::uint64_t user_id, const std::shared_ptr<Queue>& queue) {
    {
      std::unique_lock lock(mu_);
      auto it = queues_.find(user_id);
      if (it != queues_.end()) {
        std::erase(it->second, queue);
        if (it->second.empty()) queues_.erase(it);
      }
    }
    queue->Close();
  }

  void Publish(std::uint64_t user_id, const Event& event) {
    // The offers run outside the lock: a reader woken by one may unsubscribe on this thread.
    std::vector<std::shared_ptr<Queue>> targets;
    {
      std::shared_lock lock(mu_);
      auto it = queues_.find(user_id);
      if (it == queues_.end()) return;
      targets = it->second;
    }
    // Each offer may run a waiting reader's callback, which hands the reader's work to the pool: handed
    // over together, a fan-out to many subscribers costs one lock of the pool.
    platform::WorkPool::Batch batch;
    for (const auto& queue : targets) (void)queue->TryPush(event);
  }

  [[nodiscard]] std::size_t Count(std::uint64_t user_id) const {
    std::shared_lock lock(mu_);
    auto it = queues_.find(user_id);
    return it == queues_.end() ? 0 : it->second.size();
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::uint64_t, std::vector<std::shared_ptr<Queue>>> queues_;
};

class QueryResolver {
 public:
  virtual ~QueryResolver() = default;
  [[nodiscard]] virtual Result<std::vector<model::UserPtr>> Users(const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::UserPtr> User(const platform::Context& ctx,
                                                    std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::NotePtr>> Notes(const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::NotePtr> Note(const platform::Context& ctx,
                                                    std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::RolePtr>> Roles(const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::RolePtr> Role(const platform::Context& ctx,
                                                    std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::PermissionPtr>> Permissions(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::PermissionPtr> Permission(const platform::Context& ctx,
                                                                std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::ServicePtr>> Services(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::ServicePtr> Service(const platform::Context& ctx,
                                                          std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::TaskPtr>> Tasks(const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::TaskPtr> Task(const platform::Context& ctx,
                                                    std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::TaskStatusPtr>> TaskStatuses(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::TaskStatusPtr> TaskStatus(const platform::Context& ctx,
                                                                std::string_view id) const = 0;
  [[nodiscard]] virtual Result<std::vector<model::MessagePtr>> Messages(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<model::MessagePtr> Message(const platform::Context& ctx,
                                                          std::string_view id) const = 0;
};

class MutationResolver {
 public:
  virtual ~MutationResolver() = default;
  // Needs no caller; fails with "invalid credentials" for an unknown e-mail and a wrong password alike.
  [[nodiscard]] virtual Result<model::AuthPayloadPtr> Login(const platform::Context& ctx,
                                                            std::string_view email,
                                                            std::string_view password) const = 0;
  [[nodiscard]] virtual Result<model::UserPtr> CreateUser(const platform::Context& ctx,
                                                          const model::NewUser& input) const = 0;
  [[nodiscard]] virtual Result<model::UserPtr> UpdateUser(const platform::Context& ctx, std::string_view id,
                                                          const model::UpdateUserInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeleteUser(const platform::Context& ctx, std::string_view id) const = 0;
  [[nodiscard]] virtual Result<model::NotePtr> CreateNote(const platform::Context& ctx,
                                                          const model::NewNote& input) const = 0;
  [[nodiscard]] virtual Result<model::NotePtr> UpdateNote(const platform::Context& ctx, std::string_view id,
                                                          const model::UpdateNoteInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeleteNote(const platform::Context& ctx, std::string_view id) const = 0;
  [[nodiscard]] virtual Result<model::RolePtr> CreateRole(const platform::Context& ctx,
                                                          const model::NewRole& input) const = 0;
  [[nodiscard]] virtual Result<model::RolePtr> UpdateRole(const platform::Context& ctx, std::string_view id,
                                                          const model::UpdateRoleInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeleteRole(const platform::Context& ctx, std::string_view id) const = 0;
  [[nodiscard]] virtual Result<model::PermissionPtr> CreatePermission(
      const platform::Context& ctx, const model::NewPermission& input) const = 0;
  [[nodiscard]] virtual Result<model::PermissionPtr> UpdatePermission(
      const platform::Context& ctx, std::string_view id, const model::UpdatePermissionInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeletePermission(const platform::Context& ctx,
                                                      std::string_view id) const = 0;
  // createdById must be the caller's own id.
  [[nodiscard]] virtual Result<model::ServicePtr> CreateService(const platform::Context& ctx,
                                                                const model::NewService& input) const = 0;
  [[nodiscard]] virtual Result<model::ServicePtr> UpdateService(
      const platform::Context& ctx, std::string_view id, const model::UpdateServiceInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeleteService(const platform::Context& ctx,
                                                   std::string_view id) const = 0;
  // createdById must be the caller's own id. Publishes "created" to the assignee's subscribers.
  [[nodiscard]] virtual Result<model::TaskPtr> CreateTask(const platform::Context& ctx,
                                                          const model::NewTask& input) const = 0;
  // Publishes "updated" to the subscribers of the assignee after the update.
  [[nodiscard]] virtual Result<model::TaskPtr> UpdateTask(const platform::Context& ctx, std::string_view id,
                                                          const model::UpdateTaskInput& input) const = 0;
  // Publishes "deleted" with the task as it was to its assignee's subscribers when a row went.
  [[nodiscard]] virtual Result<bool> DeleteTask(const platform::Context& ctx, std::string_view id) const = 0;
  [[nodiscard]] virtual Result<model::TaskStatusPtr> CreateTaskStatus(
      const platform::Context& ctx, const model::NewTaskStatus& input) const = 0;
  [[nodiscard]] virtual Result<model::TaskStatusPtr> UpdateTaskStatus(
      const platform::Context& ctx, std::string_view id, const model::UpdateTaskStatusInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeleteTaskStatus(const platform::Context& ctx,
                                                      std::string_view id) const = 0;
  // The caller is the sender. Publishes to each distinct receiver other than the sender.
  [[nodiscard]] virtual Result<model::MessagePtr> CreateMessage(const platform::Context& ctx,
                                                                const model::NewMessage& input) const = 0;
  [[nodiscard]] virtual Result<model::MessagePtr> UpdateMessage(
      const platform::Context& ctx, std::string_view id, const model::UpdateMessageInput& input) const = 0;
  [[nodiscard]] virtual Result<bool> DeleteMessage(const platform::Context& ctx,
                                                   std::string_view id) const = 0;
};

// Each returns the receiving end of a queue of kSubscriberQueueSize records for the caller's own
// events, closed once ctx ends. Its OnReady callback may run on a publishing mutation's thread, so a
// reader should hand the work on rather than do it there.
class SubscriptionResolver {
 public:
  virtual ~SubscriptionResolver() = default;
  [[nodiscard]] virtual Result<std::shared_ptr<TaskStream>> TaskCreated(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<TaskStream>> TaskUpdated(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<TaskStream>> TaskDeleted(
      const platform::Context& ctx) const = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<MessageStream>> MessageAdded(
      const platform::Context& ctx) const = 0;
};

// What the executable schema keeps: a new view for each root field.
class ResolverRoot {
 public:
  virtual ~ResolverRoot() = default;
  [[nodiscard]] virtual std::unique_ptr<MutationResolver> Mutation() = 0;
  [[nodiscard]] virtual std::unique_ptr<QueryResolver> Query() = 0;
  [[nodiscard]] virtual std::unique_ptr<SubscriptionResolver> Subscription() = 0;
};

// One per process, shared by every request; all members are safe to use from any thread.
class Resolver final : public ResolverRoot {
 public:
  Resolver(models::Store db, std::shared_ptr<const auth::Tokens> tokens);
  ~Resolver() override;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  [[nodiscard]] std::unique_ptr<MutationResolver> Mutation() override;
  [[nodiscard]] std::unique_ptr<QueryResolver> Query() override;
  [[nodiscard]] std::unique_ptr<SubscriptionResolver> Subscription() override;

  [[nodiscard]] const models::Store& DB() const { return db_; }
  [[nodiscard]] const auth::Tokens& tokens() const { return *tokens_; }

  // Registers a new queue of kSubscriberQueueSize events for the user. Its reader hands it back to
  // Unsubscribe... when done, which takes it out of the registry and closes it.
  [[nodiscard]] std::shared_ptr<TaskEventQueue> SubscribeToTasks(std::uint64_t user_id);
  void UnsubscribeFromTasks(std::uint64_t user_id, const std::shared_ptr<TaskEventQueue>& queue);
  // Offers one event to each of the assignee's queues without waiting: a full queue loses it. No
  // assignee, no event.
  void PublishTaskEvent(model::TaskPtr task, std::optional<std::uint64_t> assignee_id,
                        std::string_view event_type);

  [[nodiscard]] std::shared_ptr<MessageEventQueue> SubscribeToMessages(std::uint64_t user_id);
  void UnsubscribeFromMessages(std::uint64_t user_id, const std::shared_ptr<MessageEventQueue>& queue);
  // Offers the event once to each queue of each distinct listed user, without waiting.
  void PublishMessageEvent(model::MessagePtr message, const std::vector<std::uint64_t>& user_ids);

  // Queues registered for a user now.
  [[nodiscard]] std::size_t TaskSubscriberCount(std::uint64_t user_id) const;
  [[nodiscard]] std::size_t MessageSubscriberCount(std::uint64_t user_id) const;

  // The registries themselves, for a relay that may outlive this root.
  [[nodiscard]] const std::shared_ptr<SubscriberRegistry<TaskEvent>>& task_subscribers() const {
    return task_subscribers_;
  }
  [[nodiscard]] const std::shared_ptr<SubscriberRegistry<MessageEvent>>& message_subscribers() const {
    return message_subscribers_;
  }

 private:
  models::Store db_;
  std::shared_ptr<const auth::Tokens> tokens_;
  std::shared_ptr<SubscriberRegistry<TaskEvent>> task_subscribers_;
  std::shared_ptr<SubscriberRegistry<MessageEvent>> message_subscribers_;
};

// The three views: each holds its Resolver and nothing else.
class queryResolver final : public QueryResolver {
 public:
  explicit queryResolver(Resolver& resolver) : r_(resolver) {}
  Result<std::vector<model::UserPtr>> Users(const platform::Context& ctx) const override;
  Result<model::UserPtr> User(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::NotePtr>> Notes(const platform::Context& ctx) const override;
  Result<model::NotePtr> Note(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::RolePtr>> Roles(const platform::Context& ctx) const override;
  Result<model::RolePtr> Role(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::PermissionPtr>> Permissions(const platform::Context& ctx) const override;
  Result<model::PermissionPtr> Permission(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::ServicePtr>> Services(const platform::Context& ctx) const override;
  Result<model::ServicePtr> Service(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::TaskPtr>> Tasks(const platform::Context& ctx) const override;
  Result<model::TaskPtr> Task(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::TaskStatusPtr>> TaskStatuses(const platform::Context& ctx) const override;
  Result<model::TaskStatusPtr> TaskStatus(const platform::Context& ctx, std::string_view id) const override;
  Result<std::vector<model::MessagePtr>> Messages(const platform::Context& ctx) const override;
  Result<model::MessagePtr> Message(const platform::Context& ctx, std::string_view id) const override;

 private:
  Resolver& r_;
};

class mutationResolver final : public MutationResolver {
 public:
  explicit mutationResolver(Resolver& resolver) : r_(resolver) {}
  Result<model::AuthPayloadPtr> Login(const platform::Context& ctx, std::string_view email,
                                      std::string_view password) const override;
  Result<model::UserPtr> CreateUser(const platform::Context& ctx, const model::NewUser& input) const override;
  Result<model::UserPtr> UpdateUser(const platform::Context& ctx, std::string_view id,
                                    const model::UpdateUserInput& input) const override;
  Result<bool> DeleteUser(const platform::Context& ctx, std::string_view id) const override;
  Result<model::NotePtr> CreateNote(const platform::Context& ctx, const model::NewNote& input) const override;
  Result<model::NotePtr> UpdateNote(const platform::Context& ctx, std::string_view id,
                                    const model::UpdateNoteInput& input) const override;
  Result<bool> DeleteNote(const platform::Context& ctx, std::string_view id) const override;
  Result<model::RolePtr> CreateRole(const platform::Context& ctx, const model::NewRole& input) const override;
  Result<model::RolePtr> UpdateRole(const platform::Context& ctx, std::string_view id,
                                    const model::UpdateRoleInput& input) const override;
  Result<bool> DeleteRole(const platform::Context& ctx, std::string_view id) const override;
  Result<model::PermissionPtr> CreatePermission(const platform::Context& ctx,
                                                const model::NewPermission& input) const override;
  Result<model::PermissionPtr> UpdatePermission(const platform::Context& ctx, std::string_view id,
                                                const model::UpdatePermissionInput& input) const override;
  Result<bool> DeletePermission(const platform::Context& ctx, std::string_view id) const override;
  Result<model::ServicePtr> CreateService(const platform::Context& ctx,
                                          const model::NewService& input) const override;
  Result<model::ServicePtr> UpdateService(const platform::Context& ctx, std::string_view id,
                                          const model::UpdateServiceInput& input) const override;
  Result<bool> DeleteService(const platform::Context& ctx, std::string_view id) const override;
  Result<model::TaskPtr> CreateTask(const platform::Context& ctx, const model::NewTask& input) const override;
  Result<model::TaskPtr> UpdateTask(const platform::Context& ctx, std::string_view id,
                                    const model::UpdateTaskInput& input) const override;
  Result<bool> DeleteTask(const platform::Context& ctx, std::string_view id) const override;
  Result<model::TaskStatusPtr> CreateTaskStatus(const platform::Context& ctx,
                                                const model::NewTaskStatus& input) const override;
  Result<model::TaskStatusPtr> UpdateTaskStatus(const platform::Context& ctx, std::string_view id,
                                                const model::UpdateTaskStatusInput& input) const override;
  Result<bool> DeleteTaskStatus(const platform::Context& ctx, std::string_view id) const override;
  Result<model::MessagePtr> CreateMessage(const platform::Context& ctx,
                                          const model::NewMessage& input) const override;
  Result<model::MessagePtr> UpdateMessage(const platform::Context& ctx, std::string_view id,
                                          const model::UpdateMessageInput& input) const override;
  Result<bool> DeleteMessage(const platform::Context& ctx, std::string_view id) const override;

 private:
  Resolver& r_;
};

class subscriptionResolver final : public SubscriptionResolver {
 public:
  explicit subscriptionResolver(Resolver& resolver) : r_(resolver) {}
  Result<std::shared_ptr<TaskStream>> TaskCreated(const platform::Context& ctx) const override;
  Result<std::shared_ptr<TaskStream>> TaskUpdated(const platform::Context& ctx) const override;
  Result<std::shared_ptr<TaskStream>> TaskDeleted(const platform::Context& ctx) const override;
  Result<std::shared_ptr<MessageStream>> MessageAdded(const platform::Context& ctx) const override;

 private:
  Resolver& r_;
};

}  // namespace graph
