// Messages: a sender and receivers (join table message_receivers).
#include "models/table.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

void DecodeMessage(const Row& row, int first, Message& message) {
  message.id = ReadKey(row, first);
  message.sender_id = ReadKey(row, first + 1);
  message.content = row.Text(first + 2);
  message.sent_at = ReadTime(row, first + 3);
  message.created_at = ReadTime(row, first + 4);
  message.updated_at = ReadTime(row, first + 5);
}

const Table<Message, MessageAssoc>& Messages() {
  static const Table<Message, MessageAssoc> table(
      "messages", "m", {"sender_id", "content", "sent_at", "created_at", "updated_at"}, DecodeMessage,
      ToOne(Users, Link{MessageAssoc::Sender, &Message::sender_id, &Message::sender}),
      Joined(MessageAssoc::Receivers, Users(), {"message_receivers", "message_id", "user_id"},
             &Message::receivers));
  return table;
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
    auto ins = conn.Exec(Messages().sql().insert, message.sender_id, message.content, FormatStoredTime(sent),
                         FormatStoredTime(created), FormatStoredTime(updated));
    if (!ins.ok()) return ins.error();
    id = static_cast<Key>(ins->last_id);
    return Messages().InsertJoinRows(conn, id, message);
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
    return UpdateOne(conn, Messages().sql().update, message.sender_id, message.content,
                     FormatStoredTime(message.sent_at), FormatStoredTime(message.created_at),
                     FormatStoredTime(now), message.id);
  };
  auto r = receivers == Relation::kKeep ? write() : WriteUnit(conn, [&]() -> Result<void> {
    if (auto w = write(); !w.ok()) return w;
    return Messages().ReplaceJoinRows(conn, message);
  });
  if (!r.ok()) return r;
  message.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteMessage(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().Delete(conn, id); });
}

Result<Message> Store::FindMessage(Key id, Assocs<MessageAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().Find(conn, id, load); });
}

Result<std::vector<Message>> Store::ListMessages(Assocs<MessageAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().List(conn, load); });
}

}  // namespace models
