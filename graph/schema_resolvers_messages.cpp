// Messages. Creating one tells its receivers other than the sender.
#include "graph/converters.hpp"
#include "graph/resolver.hpp"
#include "graph/schema_resolvers_common.hpp"

namespace graph {
namespace {

using namespace internal;  // NOLINT: the operations share these rules
using models::MessageAssoc;
using models::Relation;

// Both relations are loaded for every message read here, so convertMessage gets the sender and the
// receivers with the row.
constexpr models::Assocs<MessageAssoc> kMessageRelations = {MessageAssoc::Sender, MessageAssoc::Receivers};

// The store is a parameter so that UpdateMessage can look receivers up through the store its
// transaction hands it.
Result<std::vector<models::User>> FindReceivers(const models::Store& store,
                                                const std::vector<std::string>& ids) {
  return FindListed<models::User>(ids, "receiver", [&](models::Key key) { return store.FindUser(key); });
}

}  // namespace

Result<model::MessagePtr> mutationResolver::CreateMessage(const platform::Context& ctx,
                                                          const model::NewMessage& input) const {
  KUV_TRY(auto caller, RequireCaller(ctx));
  const std::uint64_t sender = caller->id;
  const models::Store& store = r_.DB();
  KUV_TRY(auto receivers, FindReceivers(store, input.receivers));
  // Filled before receivers is moved into the message below. The sender is left out, but repeats
  // stay: sender 1 with receivers 3, 3, 1 gives 3, 3.
  std::vector<std::uint64_t> notify;
  for (const models::User& receiver : receivers) {
    if (receiver.id != sender) notify.push_back(receiver.id);
  }
  models::Message message;
  message.sender_id = sender;
  message.content = input.content;
  message.receivers = std::move(receivers);
  // Every receiver has been resolved by now, so a bad identifier ends the call before anything is
  // inserted.
  if (auto inserted = store.InsertMessage(message); !inserted.ok()) {
    return Failed("create", kMessageEntity, inserted.error());
  }
  message = Reloaded(store.FindMessage(message.id, kMessageRelations), std::move(message));
  model::MessagePtr converted = convertMessage(message);
  // Published only after the insert succeeded, so a failed create announces nothing.
  r_.PublishMessageEvent(converted, notify);
  logging::LogMutation(ctx, "CREATE", kMessageEntity.log,
                       "id=" + std::to_string(message.id) + " content=" + message.content);
  return converted;
}

Result<model::MessagePtr> mutationResolver::UpdateMessage(const platform::Context& ctx, std::string_view id,
                                                          const model::UpdateMessageInput& input) const {
  KUV_TRY(RequirePermission(ctx, kMessageEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kMessageEntity.kind));
  // The read, the receiver lookups, the save and the reread all go through the lambda's own store
  // parameter, which hides r_.DB(), so they belong to one transaction.
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::Message> {
    auto message = store.FindMessage(key, kMessageRelations);
    if (!message.ok()) return NotFound(kMessageEntity.kind, message.error());
    // Content that is present but empty is still a value and clears the text; only absent content
    // keeps the old one.
    if (input.content.has_value()) message->content = *input.content;
    // An empty receiver list counts as not given and keeps the stored receivers. A list with
    // entries replaces them all: with 2 and 3 stored, giving 4 leaves only 4.
    Relation receivers = Relation::kKeep;
    if (!input.receivers.empty()) {
      KUV_TRY(auto listed, FindReceivers(store, input.receivers));
      message->receivers = std::move(listed);
      receivers = Relation::kReplace;
    }
    if (auto saved = store.SaveMessage(*message, receivers); !saved.ok()) {
      return Failed("update", kMessageEntity, saved.error());
    }
    return Reloaded(store.FindMessage(key, kMessageRelations), std::move(*message));
  });
  // The lambda has already worded its errors, so they pass through unchanged, and no log line is
  // written for a failed update.
  if (!updated.ok()) return updated.error();
  logging::LogMutation(ctx, "UPDATE", kMessageEntity.log, id);
  return convertMessage(*updated);
}

Result<bool> mutationResolver::DeleteMessage(const platform::Context& ctx, std::string_view id) const {
  // The result is false, not an error, when no row had this key.
  return DeleteById(ctx, kMessageEntity, id, [&](models::Key key) { return r_.DB().DeleteMessage(key); });
}

// Being logged in is enough: the rows are not filtered by the caller as sender or receiver.
Result<std::vector<model::MessagePtr>> queryResolver::Messages(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kMessageEntity, [&] { return r_.DB().ListMessages(kMessageRelations); }, convertMessages);
}

Result<model::MessagePtr> queryResolver::Message(const platform::Context& ctx, std::string_view id) const {
  return SingleQuery(
      ctx, kMessageEntity, id, [&](models::Key key) { return r_.DB().FindMessage(key, kMessageRelations); },
      convertMessage);
}

}  // namespace graph
