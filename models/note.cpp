// Notes: a user and a service, both by key.
#include "models/table.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

// Reads seven consecutive columns starting at first, the key's position. With first at 0, title is
// column 1 and updated_at column 6. This order, the names in Notes() and the values bound by the
// encoder must change together, or values land in the wrong fields.
void DecodeNote(const Row& row, int first, Note& note) {
  note.id = ReadKey(row, first);
  note.title = row.Text(first + 1);
  note.content = row.Text(first + 2);
  note.user_id = ReadKey(row, first + 3);
  note.service_id = ReadKey(row, first + 4);
  note.created_at = ReadTime(row, first + 5);
  note.updated_at = ReadTime(row, first + 6);
}

// What a write binds: the columns after the key, in order.
constexpr auto kEncodeNote = [](const Note& note, auto&& bind) {
  return bind(note.title, note.content, note.user_id, note.service_id, FormatStoredTime(note.created_at),
              FormatStoredTime(note.updated_at));
};

// Both associations are to-one and follow a key held in the note's own row, so no join table is
// named and SaveNote takes no relation argument, unlike records with a joined list.
const Table<Note, NoteAssoc>& Notes() {
  static const Table<Note, NoteAssoc> table(
      "notes", "n", {"title", "content", "user_id", "service_id", "created_at", "updated_at"}, DecodeNote,
      kEncodeNote, Times<Note>{{&Note::created_at}, &Note::updated_at},
      ToOne(Users, Link{NoteAssoc::User, &Note::user_id, &Note::user}),
      ToOne(Services, Link{NoteAssoc::Service, &Note::service_id, &Note::service}));
  return table;
}

}  // namespace

Result<void> Store::InsertNote(Note& note) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().Insert(conn, note); });
}

Result<void> Store::SaveNote(Note& note) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().Save(conn, note); });
}

Result<int> Store::DeleteNote(Key id) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().Delete(conn, id); });
}

// Associations not named in load read as empty records; user_id and service_id are filled either
// way.
Result<Note> Store::FindNote(Key id, Assocs<NoteAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().Find(conn, id, load); });
}

Result<std::vector<Note>> Store::ListNotes(Assocs<NoteAssoc> load) const {
  return Use::Run(*this, [&](Connection& conn) { return Notes().List(conn, load); });
}

}  // namespace models
