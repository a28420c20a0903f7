// Messages: a sender and receivers (join table message_receivers).
#include "models/store_internal.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind =
    "SELECT m.id, m.sender_id, m.content, m.sent_at, m.created_at, m.updated_at FROM messages m WHERE m.id = "
    "?";
constexpr std::string_view kList =
    "SELECT m.id, m.sender_id, m.content, m.sent_at, m.created_at, m.updated_at FROM messages m";
constexpr std::string_view kInsert =
    "INSERT INTO messages (sender_id, content, sent_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kUpdate =
    "UPDATE messages SET sender_id = ?, content = ?, sent_at = ?, created_at = ?, updated_at = ? WHERE id = "
    "?";
constexpr std::string_view kDelete = "DELETE FROM messages WHERE id = ?";
constexpr JoinSql kReceivers = {
    "SELECT user_id FROM message_receivers WHERE message_id = ?",
    "INSERT INTO message_receivers (message_id, user_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
    "DELETE FROM message_receivers WHERE message_id = ? AND user_id = ?",
};

void DecodeMessage(const Row& row, int first, Message& message) {
  message.id = ReadKey(row, first);
  message.sender_id = ReadKey(row, first + 1);
  message.content = row.Text(first + 2);
  message.sent_at = ReadTime(row, first + 3);
  message.created_at = ReadTime(row, first + 4);
  message.updated_at = ReadTime(row, first + 5);
}

Result<void> LoadMessages(Connection& conn, std::span<Message* const> messages, Assocs<MessageAssoc> load) {
  if (load.Has(MessageAssoc::Sender)) {
    auto keys = DistinctKeys(messages, [](const Message* m) { return std::optional<Key>(m->sender_id); });
    auto users = FetchUsers(conn, keys);
    if (!users.ok()) return users.error();
    for (Message* m : messages) users->Give(m->sender_id, m->sender);
  }
  if (load.Has(MessageAssoc::Receivers)) {
    auto keys = DistinctKeys(messages, [](const Message* m) { return std::optional<Key>(m->id); });
    auto joined = FetchJoinedUsers(conn, UserJoin::kReceivers, keys);
    if (!joined.ok()) return joined.error();
    for (Message* m : messages) joined->Give(m->id, m->receivers);
  }
  return Ok();
}

}  // namespace

Result<void> Store::InsertMessage(Message& message) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  Time now = Time::Now();
  StoredTime created = message.created_at, updated = message.updated_at;
  StoredTime sent = message.sent_at.IsZero() ? StoredTime(now) : message.sent_at;
  StampInsert(created, updated, now);
  Key id = 0;
  auto r = WriteUnit(conn, [&]() -> Result<void> {
    auto ins = conn.Exec(kInsert, message.sender_id, message.content, FormatStoredTime(sent),
                         FormatStoredTime(created), FormatStoredTime(updated));
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return InsertJoinRows(conn, kReceivers, id, KeysOf(message.receivers));
  });
  if (!r.ok()) return r;
  message.id = id;
  message.sent_at = std::move(sent);
  message.created_at = std::move(created);
  message.updated_at = std::move(updated);
  return Ok();
}

Result<void> Store::SaveMessage(Message& message, Relation receivers) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Connection& conn = use->conn();
  Time now = Time::Now();
  auto write = [&] {
    return UpdateOne(conn, kUpdate, message.sender_id, message.content, FormatStoredTime(message.sent_at),
                     FormatStoredTime(message.created_at), FormatStoredTime(now), message.id);
  };
  auto r = receivers == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return ReplaceJoinRows(conn, kReceivers, message.id, KeysOf(message.receivers));
  });
  if (!r.ok()) return r;
  message.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteMessage(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<Message> Store::FindMessage(Key id, Assocs<MessageAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto message = FindOne<Message>(use->conn(), kFind, id, DecodeMessage);
  if (!message.ok()) return message;
  Message* one[] = {&*message};
  if (auto r = LoadMessages(use->conn(), one, load); !r.ok()) return r.error();
  return message;
}

Result<std::vector<Message>> Store::ListMessages(Assocs<MessageAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto messages = ListAll<Message>(use->conn(), kList, DecodeMessage);
  if (!messages.ok()) return messages;
  if (auto r = LoadMessages(use->conn(), Pointers(*messages), load); !r.ok()) return r.error();
  return messages;
}

}  // namespace models
