// Notes: a user and a service, both by key.
#include "models/store_internal.hpp"

namespace models {
namespace {

using namespace internal;  // NOLINT: the record files share these helpers

constexpr std::string_view kFind =
    "SELECT n.id, n.title, n.content, n.user_id, n.service_id, n.created_at, n.updated_at FROM notes n "
    "WHERE n.id = ?";
constexpr std::string_view kList =
    "SELECT n.id, n.title, n.content, n.user_id, n.service_id, n.created_at, n.updated_at FROM notes n";
constexpr std::string_view kInsert =
    "INSERT INTO notes (title, content, user_id, service_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, "
    "?)";
constexpr std::string_view kUpdate =
    "UPDATE notes SET title = ?, content = ?, user_id = ?, service_id = ?, created_at = ?, updated_at = ? "
    "WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM notes WHERE id = ?";

void DecodeNote(const Row& row, int first, Note& note) {
  note.id = ReadKey(row, first);
  note.title = row.Text(first + 1);
  note.content = row.Text(first + 2);
  note.user_id = ReadKey(row, first + 3);
  note.service_id = ReadKey(row, first + 4);
  note.created_at = ReadTime(row, first + 5);
  note.updated_at = ReadTime(row, first + 6);
}

Result<void> LoadNotes(Connection& conn, std::span<Note* const> notes, Assocs<NoteAssoc> load) {
  if (load.Has(NoteAssoc::User)) {
    auto keys = DistinctKeys(notes, [](const Note* n) { return std::optional<Key>(n->user_id); });
    auto users = FetchUsers(conn, keys);
    if (!users.ok()) return users.error();
    for (Note* n : notes) users->Give(n->user_id, n->user);
  }
  if (load.Has(NoteAssoc::Service)) {
    auto keys = DistinctKeys(notes, [](const Note* n) { return std::optional<Key>(n->service_id); });
    auto services = FetchServices(conn, keys);
    if (!services.ok()) return services.error();
    for (Note* n : notes) services->Give(n->service_id, n->service);
  }
  return Ok();
}

}  // namespace

Result<void> Store::InsertNote(Note& note) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  StoredTime created = note.created_at, updated = note.updated_at;
  StampInsert(created, updated, Time::Now());
  auto ins = use->conn().Exec(kInsert, note.title, note.content, note.user_id, note.service_id,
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
  auto r = UpdateOne(use->conn(), kUpdate, note.title, note.content, note.user_id, note.service_id,
                     FormatStoredTime(note.created_at), FormatStoredTime(now), note.id);
  if (!r.ok()) return r;
  note.updated_at = std::move(now);
  return Ok();
}

Result<int> Store::DeleteNote(Key id) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  return DeleteByKey(use->conn(), kDelete, id);
}

Result<Note> Store::FindNote(Key id, Assocs<NoteAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto note = FindOne<Note>(use->conn(), kFind, id, DecodeNote);
  if (!note.ok()) return note;
  Note* one[] = {&*note};
  if (auto r = LoadNotes(use->conn(), one, load); !r.ok()) return r.error();
  return note;
}

Result<std::vector<Note>> Store::ListNotes(Assocs<NoteAssoc> load) const {
  auto use = Acquire();
  if (!use.ok()) return use.error();
  auto notes = ListAll<Note>(use->conn(), kList, DecodeNote);
  if (!notes.ok()) return notes;
  if (auto r = LoadNotes(use->conn(), Pointers(*notes), load); !r.ok()) return r.error();
  return notes;
}

}  // namespace models
