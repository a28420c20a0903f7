// Notes and services.
#include "graph/converters.hpp"
#include "graph/resolver.hpp"
#include "graph/schema_resolvers_common.hpp"

namespace graph {
namespace {

using namespace internal;  // NOLINT: the operations share these rules
using models::NoteAssoc;
using models::Relation;
using models::ServiceAssoc;

// Read with every note that goes to the converter, except when the reread after a write fails and
// the written record is used.
constexpr models::Assocs<NoteAssoc> kNoteRelations = {NoteAssoc::User, NoteAssoc::Service};
constexpr models::Assocs<ServiceAssoc> kServiceRelations = {ServiceAssoc::CreatedBy,
                                                            ServiceAssoc::Participants, ServiceAssoc::Tasks};

// The word "participant" goes into the errors, as in "participant not found: ...". The store is
// passed in so that UpdateService can use its transaction's store.
Result<std::vector<models::User>> FindParticipants(const models::Store& store,
                                                   const std::vector<std::string>& ids) {
  return FindListed<models::User>(ids, "participant", [&](models::Key key) { return store.FindUser(key); });
}

}  // namespace

Result<model::NotePtr> mutationResolver::CreateNote(const platform::Context& ctx,
                                                    const model::NewNote& input) const {
  KUV_TRY(RequireCaller(ctx));
  // The user and service identifiers are only parsed here, not looked up. One that is well formed
  // but matches no row gets as far as InsertNote.
  KUV_TRY(auto user_id, ParseId(input.user_id, "user"));
  KUV_TRY(auto service_id, ParseId(input.service_id, "service"));
  models::Note note;
  note.title = input.title;
  note.content = input.content;
  note.user_id = user_id;
  note.service_id = service_id;
  const models::Store& store = r_.DB();
  if (auto inserted = store.InsertNote(note); !inserted.ok())
    return Failed("create", kNoteEntity, inserted.error());
  // The new note holds just the two keys; the reread brings in the user and service records behind
  // them.
  note = Reloaded(store.FindNote(note.id, kNoteRelations), std::move(note));
  logging::LogMutation(ctx, "CREATE", kNoteEntity.log, note.title);
  return convertNote(note);
}

Result<model::NotePtr> mutationResolver::UpdateNote(const platform::Context& ctx, std::string_view id,
                                                    const model::UpdateNoteInput& input) const {
  KUV_TRY(RequirePermission(ctx, kNoteEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kNoteEntity.kind));
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::Note> {
    // Loaded without relations, since only the note's own fields change. The reread at the end
    // loads them for the reply.
    auto note = store.FindNote(key);
    if (!note.ok()) return NotFound(kNoteEntity.kind, note.error());
    if (input.title.has_value()) note->title = *input.title;
    if (input.content.has_value()) note->content = *input.content;
    // A malformed identifier returns from the lambda before SaveNote, so a title or content
    // already set above stays in the local copy and is not saved.
    if (input.user_id.has_value()) {
      KUV_TRY(auto user_id, ParseId(*input.user_id, "user"));
      note->user_id = user_id;
    }
    if (input.service_id.has_value()) {
      KUV_TRY(auto service_id, ParseId(*input.service_id, "service"));
      note->service_id = service_id;
    }
    if (auto saved = store.SaveNote(*note); !saved.ok()) return Failed("update", kNoteEntity, saved.error());
    // Rereading by key matters when user_id or service_id changed, because the reply then needs
    // the records the new keys point to.
    return Reloaded(store.FindNote(key, kNoteRelations), std::move(*note));
  });
  if (!updated.ok()) return updated.error();
  // Logs the title after the update, so a renamed note appears under its new name. Deletes log the
  // identifier text instead.
  logging::LogMutation(ctx, "UPDATE", kNoteEntity.log, updated->title);
  return convertNote(*updated);
}

Result<bool> mutationResolver::DeleteNote(const platform::Context& ctx, std::string_view id) const {
  // Needs the note:delete permission, which DeleteById checks before it parses the identifier.
  return DeleteById(ctx, kNoteEntity, id, [&](models::Key key) { return r_.DB().DeleteNote(key); });
}

Result<model::ServicePtr> mutationResolver::CreateService(const platform::Context& ctx,
                                                          const model::NewService& input) const {
  KUV_TRY(auto caller, RequireCaller(ctx));
  // The kind is worded to fit the error: "invalid created by ID: ...".
  KUV_TRY(auto created_by, ParseId(input.created_by_id, "created by"));
  // A service can be created only in the caller's own name. The comparison is between numbers, so
  // "07" is accepted for caller 7. It comes before the participant lookups, so a refused caller
  // learns nothing about which users exist.
  if (created_by != caller->id) return Error("unauthorized: createdById must be the caller's ID");
  const models::Store& store = r_.DB();
  models::Service service;
  service.name = input.name;
  service.created_by_id = created_by;
  if (input.description.has_value()) service.description = *input.description;
  // Participants are resolved before the insert, so one unknown identifier means that no service
  // is created.
  KUV_TRY(auto participants, FindParticipants(store, input.participants));
  service.participants = std::move(participants);
  if (auto inserted = store.InsertService(service); !inserted.ok()) {
    return Failed("create", kServiceEntity, inserted.error());
  }
  service = Reloaded(store.FindService(service.id, kServiceRelations), std::move(service));
  logging::LogMutation(ctx, "CREATE", kServiceEntity.log, service.name);
  return convertService(service);
}

Result<model::ServicePtr> mutationResolver::UpdateService(const platform::Context& ctx, std::string_view id,
                                                          const model::UpdateServiceInput& input) const {
  KUV_TRY(RequirePermission(ctx, kServiceEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kServiceEntity.kind));
  // The participant lookups, the save and the reread use the lambda's store, so they share the
  // transaction with the first read.
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::Service> {
    // Only the participants are loaded with the service. Its creator and tasks come with the
    // reread, so if that read fails the reply is built from a record loaded without them.
    auto service = store.FindService(key, {ServiceAssoc::Participants});
    if (!service.ok()) return NotFound(kServiceEntity.kind, service.error());
    if (input.name.has_value()) service->name = *input.name;
    if (input.description.has_value()) service->description = *input.description;
    // An empty list means no change, so this update cannot clear the participants. A list with
    // entries is the full new set and is not merged: 2 and 3 stored, 3 and 4 given, leaves 3 and
    // 4.
    Relation participants = Relation::kKeep;
    if (!input.participants.empty()) {
      KUV_TRY(auto listed, FindParticipants(store, input.participants));
      service->participants = std::move(listed);
      participants = Relation::kReplace;
    }
    if (auto saved = store.SaveService(*service, participants); !saved.ok()) {
      return Failed("update", kServiceEntity, saved.error());
    }
    return Reloaded(store.FindService(key, kServiceRelations), std::move(*service));
  });
  // Returned as it is, because each failure inside the lambda already carries its own context.
  if (!updated.ok()) return updated.error();
  logging::LogMutation(ctx, "UPDATE", kServiceEntity.log, updated->name);
  return convertService(*updated);
}

Result<bool> mutationResolver::DeleteService(const platform::Context& ctx, std::string_view id) const {
  // A key that matches no service gives false rather than an error, and the delete is logged all
  // the same.
  return DeleteById(ctx, kServiceEntity, id, [&](models::Key key) { return r_.DB().DeleteService(key); });
}

// Reading asks only for a logged-in caller, with no permission code, and returns the notes of all
// users.
Result<std::vector<model::NotePtr>> queryResolver::Notes(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kNoteEntity, [&] { return r_.DB().ListNotes(kNoteRelations); }, convertNotes);
}

Result<model::NotePtr> queryResolver::Note(const platform::Context& ctx, std::string_view id) const {
  return SingleQuery(
      ctx, kNoteEntity, id, [&](models::Key key) { return r_.DB().FindNote(key, kNoteRelations); },
      convertNote);
}

Result<std::vector<model::ServicePtr>> queryResolver::Services(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kServiceEntity, [&] { return r_.DB().ListServices(kServiceRelations); }, convertServices);
}

Result<model::ServicePtr> queryResolver::Service(const platform::Context& ctx, std::string_view id) const {
  // The identifier is parsed before the store is read, so malformed text gives "invalid service
  // ID: ..." and an unknown key gives "service not found: ...".
  return SingleQuery(
      ctx, kServiceEntity, id, [&](models::Key key) { return r_.DB().FindService(key, kServiceRelations); },
      convertService);
}

}  // namespace graph
