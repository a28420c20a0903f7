// Notes: a user and a service, both by key.
#include "models/table.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

void DecodeNote(const Row& row, int first, Note& note) {
  note.id = ReadKey(row, first);
  note.title = row.Text(first + 1);
  note.content = row.Text(first + 2);
  note.user_id = ReadKey(row, first + 3);
  note.service_id = ReadKey(row, first + 4);
  note.created_at = ReadTime(row, first + 5);
  note.updated_at = ReadTime(row, first + 6);
}

const Table<Note, NoteAssoc>& Notes() {
  static const Table<Note, NoteAssoc> table(
      "notes", "n", {"title", "content", "user_id", "service_id", "created_at", "updated_at"}, DecodeNote,
      ToOne(Users, Link{NoteAssoc::User, &Note::user_id, &Note::user}),
      ToOne(Services, Link{NoteAssoc::Service, &Note::service_id, &Note::service}));
  return table;
}

}  // namespace

Result<void> Store::InsertNote(Note& note) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  StoredTime created = note.created_at, updated = note.updated_at;
  StampInsert(created, updated, Time::Now());
  auto ins = use->conn().Exec(Notes().sql().insert, note.title, note.content, note.user_id, note.service_id,
                              FormatStoredTime(created), FormatStoredTime(updated));
  if (!ins.ok()) return ins.error();
  note.id = static_cast<Key>(ins->last_id);
  note.created_at = std::move(created);
  note.updated_at = std::move(updated);
  return Ok();
}

Result<void> Store::SaveNote(Note& note) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  Time now = Time::Now();
  auto r = UpdateOne(use->conn(), Notes().sql().update, note.title, note.content, note.user_id,
                     note.service_id, FormatStoredTime(note.created_at), FormatStoredTime(now), note.id);
  if (!r.ok()) return r;
  note.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteNote(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().Delete(conn, id); });
}

Result<Note> Store::FindNote(Key id, Assocs<NoteAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().Find(conn, id, load); });
}

Result<std::vector<Note>> Store::ListNotes(Assocs<NoteAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().List(conn, load); });
}

}  // namespace models
