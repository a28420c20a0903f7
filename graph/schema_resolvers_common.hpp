#pragma once
// The rules every domain operation shares, kept in one place: the access check, identifier parsing,
// the error forms, lookups of listed identifiers, the generic queries and deletes, and the write
// transaction of updates. Used only by the operations in graph/schema_resolvers_*.cpp.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/context.hpp"
#include "logging/logging.hpp"
#include "models/store.hpp"
#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/core/time.hpp"

namespace graph::internal {

using platform::Error;
using platform::Result;
using Caller = std::shared_ptr<const auth::UserContext>;

// The names one kind of record goes by.
struct Entity {
  std::string_view kind;      // in errors: "task status"
  std::string_view code;      // in permission codes: "taskstatus"
  std::string_view plural;    // in list errors: "task statuses"
  std::string_view log;       // in log lines: "TASKSTATUS"
  std::string_view list_log;  // the list query's log word: "TASKSTATUSES"
};

inline constexpr Entity kUserEntity{"user", "user", "users", "USER", "USERS"};
inline constexpr Entity kNoteEntity{"note", "note", "notes", "NOTE", "NOTES"};
inline constexpr Entity kRoleEntity{"role", "role", "roles", "ROLE", "ROLES"};
inline constexpr Entity kPermissionEntity{"permission", "permission", "permissions", "PERMISSION",
                                          "PERMISSIONS"};
inline constexpr Entity kServiceEntity{"service", "service", "services", "SERVICE", "SERVICES"};
inline constexpr Entity kTaskEntity{"task", "task", "tasks", "TASK", "TASKS"};
inline constexpr Entity kTaskStatusEntity{"task status", "taskstatus", "task statuses", "TASKSTATUS",
                                          "TASKSTATUSES"};
inline constexpr Entity kMessageEntity{"message", "message", "messages", "MESSAGE", "MESSAGES"};

enum class Action { kUpdate, kDelete };

// A well-formed hash of a password nobody knows. Login checks against it when no user has the
// e-mail, which costs what a real check costs, so the answer's timing does not tell which addresses
// have accounts.
inline constexpr std::string_view kLoginDummyHash =
    "$2a$10$iNskWHImxVO6LiAbxO1Lq.7gYW0No8W.FjfLCVDBPyvAbdz/nCbWG";

// "unauthorized: authentication required" without a caller.
[[nodiscard]] Result<Caller> RequireCaller(const platform::Context& ctx);
// Then "unauthorized: missing task:update permission" without the entity's code for the action.
[[nodiscard]] Result<Caller> RequirePermission(const platform::Context& ctx, const Entity& entity,
                                               Action action);
// "unauthorized: missing <code> permission" unless the caller's token holds code.
[[nodiscard]] Result<void> RequireCode(const platform::Context& ctx, std::string_view code);

// Decimal digits only, at most 32 bits; otherwise "invalid <kind> ID: <reason>".
[[nodiscard]] Result<models::Key> ParseId(std::string_view text, std::string_view kind);
// RFC 3339 with the letter T, seconds, an optional fraction and Z or an offset; the offset is kept.
[[nodiscard]] Result<platform::Time> ParseRfc3339(std::string_view text);
// ParseRfc3339, failing with "invalid due date format: <reason>".
[[nodiscard]] Result<platform::Time> ParseDueDate(std::string_view text);

[[nodiscard]] Error NotFound(std::string_view kind, const Error& cause);  // "<kind> not found: ..."
[[nodiscard]] Error Failed(std::string_view verb, const Entity& entity, const Error& cause);

// Parses and looks up each listed identifier in order, stopping at the first failure:
// "invalid <kind> ID: ..." or "<kind> not found: ...". Repeats stay.
template <class T, class Find>
Result<std::vector<T>> FindListed(const std::vector<std::string>& ids, std::string_view kind, Find&& find) {
  std::vector<T> found;
  found.reserve(ids.size());
  for (const std::string& text : ids) {
    KUV_TRY(auto key, ParseId(text, kind));
    Result<T> record = find(key);
    if (!record.ok()) return NotFound(kind, record.error());
    found.push_back(std::move(*record));
  }
  return found;
}

// A list query: caller, read of all rows, conversion, log line with "all".
template <class Fetch, class Convert>
auto ListQuery(const platform::Context& ctx, const Entity& entity, Fetch&& fetch, Convert&& convert)
    -> Result<decltype(convert(*fetch()))> {
  KUV_TRY(RequireCaller(ctx));
  auto rows = fetch();
  if (!rows.ok()) return rows.error().Wrap(std::string("failed to fetch ").append(entity.plural));
  auto converted = convert(std::move(*rows));
  logging::LogQuery(ctx, entity.list_log, "all");
  return converted;
}

// A single-record query: caller, id, read with its relations, conversion, log line with the id text.
template <class Find, class Convert>
auto SingleQuery(const platform::Context& ctx, const Entity& entity, std::string_view id, Find&& find,
                 Convert&& convert) -> Result<decltype(convert(*find(models::Key{})))> {
  KUV_TRY(RequireCaller(ctx));
  KUV_TRY(auto key, ParseId(id, entity.kind));
  auto row = find(key);
  if (!row.ok()) return NotFound(entity.kind, row.error());
  auto converted = convert(std::move(*row));
  logging::LogQuery(ctx, entity.log, id);
  return converted;
}

// A delete by key without reading first: permission, id, removal, log line whether or not a row went.
template <class Remove>
Result<bool> DeleteById(const platform::Context& ctx, const Entity& entity, std::string_view id,
                        Remove&& remove) {
  KUV_TRY(RequirePermission(ctx, entity, Action::kDelete));
  KUV_TRY(auto key, ParseId(id, entity.kind));
  Result<int> removed = remove(key);
  if (!removed.ok()) return Failed("delete", entity, removed.error());
  logging::LogMutation(ctx, "DELETE", entity.log, id);
  return *removed > 0;
}

// An update's load, apply and save as one unit that holds the write lock from its start, so two
// updates of one record cannot each save over the other's change.
template <class F>
auto InWriteTransaction(const models::Store& store, F&& fn) {
  return store.Transact(platform::db::TxMode::kImmediate, std::forward<F>(fn));
}

// A record read again after its write, with its relations; when that read fails the record as
// written stands in for it.
template <class T>
T Reloaded(Result<T> reread, T written) {
  return reread.ok() ? std::move(*reread) : std::move(written);
}

}  // namespace graph::internal
