// Messages: a sender and receivers (join table message_receivers).
#include "models/table.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

// The parameter first is the position of the key, so the record can start anywhere in a wider row.
// The offsets follow the column list in Messages(): sender_id is at first + 1 and updated_at at
// first + 5. A column added there must be added here and in the encoder at the same place.
void DecodeMessage(const Row& row, int first, Message& message) {
  message.id = ReadKey(row, first);
  message.sender_id = ReadKey(row, first + 1);
  message.content = row.Text(first + 2);
  message.sent_at = ReadTime(row, first + 3);
  message.created_at = ReadTime(row, first + 4);
  message.updated_at = ReadTime(row, first + 5);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeMessage = [](const Message& message, auto&& bind) {
  return bind(message.sender_id, message.content, FormatStoredTime(message.sent_at),
              FormatStoredTime(message.created_at), FormatStoredTime(message.updated_at));
};

// Built on the first call and shared afterwards. The sender is found through sender_id, while
// receivers have no column here and come from message_receivers.
const Table<Message, MessageAssoc>& Messages() {
  static const Table<Message, MessageAssoc> table(
      "messages", "m", {"sender_id", "content", "sent_at", "created_at", "updated_at"}, DecodeMessage,
      kEncodeMessage, Times<Message>{{&Message::created_at, &Message::sent_at}, &Message::updated_at},
      ToOne(Users, Link{MessageAssoc::Sender, &Message::sender_id, &Message::sender}),
      Joined(MessageAssoc::Receivers, Users(), {"message_receivers", "message_id", "user_id"},
             &Message::receivers));
  return table;
}

}  // namespace

Result<void> Store::InsertMessage(Message& message) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().Insert(conn, message); });
}

// The receivers argument goes to the table with the record, as they are stored in the join table
// and not in the message's own row.
Result<void> Store::SaveMessage(Message& message, Relation receivers) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().Save(conn, message, receivers); });
}

Result<int> Store::DeleteMessage(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().Delete(conn, id); });
}

// Without Sender in load, sender reads as the empty record although sender_id is set.
Result<Message> Store::FindMessage(Key id, Assocs<MessageAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().Find(conn, id, load); });
}

Result<std::vector<Message>> Store::ListMessages(Assocs<MessageAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Messages().List(conn, load); });
}

}  // namespace models
