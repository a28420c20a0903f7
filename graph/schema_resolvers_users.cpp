// Login, users, roles and permissions.
#include "auth/auth.hpp"
#include "auth/password.hpp"
#include "graph/converters.hpp"
#include "graph/resolver.hpp"
#include "graph/schema_resolvers_common.hpp"

namespace graph {
namespace {

using namespace internal;  // NOLINT: the operations share these rules
using models::Relation;
using models::RoleAssoc;
using models::UserAssoc;

// Adds the prefix callers see in front of the library's own message: a 73-byte password ends as
// "failed to hash password: bcrypt: password length exceeds 72 bytes".
Result<std::string> Hash(std::string_view password) {
  auto hash = auth::HashPassword(password);
  if (!hash.ok()) return hash.error().Wrap("failed to hash password");
  return hash;
}

// Results follow the order of `ids`, and an id listed twice gives two entries. One bad id fails
// the whole lookup, so callers never get a partial list. With the default `load` the roles come
// back with empty `permissions`; a caller that wants to check codes must ask for them.
Result<std::vector<models::Role>> FindRoles(const models::Store& store, const std::vector<std::string>& ids,
                                            models::Assocs<RoleAssoc> load = {}) {
  return FindListed<models::Role>(ids, "role", [&](models::Key key) { return store.FindRole(key, load); });
}

Result<std::vector<models::Permission>> FindPermissions(const models::Store& store,
                                                        const std::vector<std::string>& ids) {
  return FindListed<models::Permission>(ids, "permission",
                                        [&](models::Key key) { return store.FindPermission(key); });
}

// A create grants only codes its caller holds already, or any caller could make itself an administrator
// by creating a user or a role. Checked once every listed record was found, so an unknown or malformed
// identifier keeps its own error; the first code missing, in the order given, is named.
Result<void> RequireHeld(const platform::Context& ctx, const std::vector<models::Permission>& permissions) {
  for (const models::Permission& permission : permissions) KUV_TRY(RequireCode(ctx, permission.code));
  return platform::Ok();
}

// Borrows the list converter for one record, to give the shape `SingleQuery` and the mutations
// need. `front()` relies on that converter returning one result for the one permission passed in.
model::PermissionPtr ConvertPermission(const models::Permission& permission) {
  return convertPermissions({permission}).front();
}

}  // namespace

// Takes no caller, since whoever logs in has none yet. An unknown e-mail and a wrong password must
// keep the same error text, and nothing is logged.
Result<model::AuthPayloadPtr> mutationResolver::Login(const platform::Context&, std::string_view email,
                                                      std::string_view password) const {
  // Roles and their permissions are loaded here because both the token and the returned user are
  // built from this one record.
  auto user = r_.DB().FindUserByEmail(email, {UserAssoc::RolesPermissions});
  // Any failed lookup ends here, store errors included. The hash check against a dummy has no use
  // for its result: it spends the time a real check would, so that the delay does not tell whether
  // the e-mail exists.
  if (!user.ok()) {
    (void)auth::CheckPassword(password, kLoginDummyHash);
    return Error("invalid credentials");
  }
  if (!auth::CheckPassword(password, user->password)) return Error("invalid credentials");
  auto token = r_.tokens().GenerateToken(*user);
  // Reached only after the password matched, so this error may differ from the common answer.
  if (!token.ok()) return token.error().Wrap("failed to generate token");
  return std::make_shared<const model::AuthPayload>(
      model::AuthPayload{std::move(*token), convertUser(*user)});
}

// The order of steps decides which error is told: roles are looked up, then their codes checked,
// then the password hashed, then the row inserted. An unknown role therefore wins over an overlong
// password.
Result<model::UserPtr> mutationResolver::CreateUser(const platform::Context& ctx,
                                                    const model::NewUser& input) const {
  KUV_TRY(RequireCaller(ctx));
  const models::Store& store = r_.DB();
  // The permissions must be loaded here. Without them each role would carry an empty list, and
  // `RequireHeld` would let it pass.
  KUV_TRY(auto roles, FindRoles(store, input.roles, {RoleAssoc::Permissions}));
  for (models::Role& role : roles) {  // in list order, each role's codes as the store reads them
    KUV_TRY(RequireHeld(ctx, role.permissions));
    role.permissions.clear();  // the result lists the roles without them
  }
  // Hashing waits until the roles are accepted, so a refused request does not pay for bcrypt.
  KUV_TRY(auto hash, Hash(input.password));
  models::User user;
  user.email = input.email;
  user.password = std::move(hash);
  user.roles = std::move(roles);
  // Insert before converting: the returned user carries the id the store assigned.
  if (auto inserted = store.InsertUser(user); !inserted.ok())
    return Failed("create", kUserEntity, inserted.error());
  logging::LogMutation(ctx, "CREATE", kUserEntity.log, user.email);
  return convertUser(user);
}

// An absent e-mail or password keeps the stored one, while an empty e-mail is a value and is
// written. An empty role list means "keep the roles".
Result<model::UserPtr> mutationResolver::UpdateUser(const platform::Context& ctx, std::string_view id,
                                                    const model::UpdateUserInput& input) const {
  KUV_TRY(RequirePermission(ctx, kUserEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kUserEntity.kind));
  // bcrypt is slow: hash before the write lock is taken, report in its turn.
  std::optional<Result<std::string>> hash;
  // Two layers: an empty optional means no password was given, and the inner result may hold a
  // hashing error. That error is not returned here because a missing user comes first: id 999 with
  // a 73-byte password answers "user not found".
  if (input.password.has_value()) hash.emplace(Hash(*input.password));

  // Reading, changing and saving form one unit, and an error returned from the lambda undoes it.
  // Work on the `store` passed in, not on `r_.DB()`, to stay inside the transaction.
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::User> {
    auto user = store.FindUser(key);
    if (!user.ok()) return NotFound(kUserEntity.kind, user.error());
    if (input.email.has_value()) user->email = *input.email;
    if (hash.has_value()) {
      if (!hash->ok()) return hash->error();
      user->password = std::move(**hash);
    }
    // The user was read without roles, so `user->roles` is empty at this point. `kKeep` stops the
    // save from taking that for "no roles"; it also explains why the result lists roles only when
    // the input gave some.
    Relation roles = Relation::kKeep;
    if (!input.roles.empty()) {
      KUV_TRY(auto listed, FindRoles(store, input.roles));
      user->roles = std::move(listed);
      roles = Relation::kReplace;
    }
    // If the new e-mail is taken, the save fails and a role replacement made with it is rolled
    // back too.
    if (auto saved = store.SaveUser(*user, roles); !saved.ok())
      return Failed("update", kUserEntity, saved.error());
    return user;
  });
  if (!updated.ok()) return updated.error();
  // Logged once the transaction has succeeded, with the e-mail as it is after the update.
  logging::LogMutation(ctx, "UPDATE", kUserEntity.log, updated->email);
  return convertUser(*updated);
}

// Yields true when a user was deleted and false, not an error, when a repeated call finds none.
Result<bool> mutationResolver::DeleteUser(const platform::Context& ctx, std::string_view id) const {
  return DeleteById(ctx, kUserEntity, id, [&](models::Key key) { return r_.DB().DeleteUser(key); });
}

// Permissions are checked in the order given, after all of them were found. A permission listed
// twice appears twice in the returned role but is stored once.
Result<model::RolePtr> mutationResolver::CreateRole(const platform::Context& ctx,
                                                    const model::NewRole& input) const {
  KUV_TRY(RequireCaller(ctx));
  const models::Store& store = r_.DB();
  KUV_TRY(auto permissions, FindPermissions(store, input.permissions));
  KUV_TRY(RequireHeld(ctx, permissions));
  models::Role role;
  role.name = input.name;
  role.description = input.description;
  role.permissions = std::move(permissions);
  if (auto inserted = store.InsertRole(role); !inserted.ok())
    return Failed("create", kRoleEntity, inserted.error());
  logging::LogMutation(ctx, "CREATE", kRoleEntity.log, role.name);
  return convertRole(role);
}

Result<model::RolePtr> mutationResolver::UpdateRole(const platform::Context& ctx, std::string_view id,
                                                    const model::UpdateRoleInput& input) const {
  KUV_TRY(RequirePermission(ctx, kRoleEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kRoleEntity.kind));
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::Role> {
    // Read without permissions, so the list starts empty and is filled only from the input.
    auto role = store.FindRole(key);
    if (!role.ok()) return NotFound(kRoleEntity.kind, role.error());
    if (input.name.has_value()) role->name = *input.name;
    if (input.description.has_value()) role->description = *input.description;
    // For a role with two permissions, an empty input list leaves both stored and returns none; a
    // list of one replaces them and returns that one.
    Relation permissions = Relation::kKeep;
    if (!input.permissions.empty()) {
      KUV_TRY(auto listed, FindPermissions(store, input.permissions));
      role->permissions = std::move(listed);
      permissions = Relation::kReplace;
    }
    if (auto saved = store.SaveRole(*role, permissions); !saved.ok())
      return Failed("update", kRoleEntity, saved.error());
    return role;
  });
  if (!updated.ok()) return updated.error();
  logging::LogMutation(ctx, "UPDATE", kRoleEntity.log, updated->name);
  return convertRole(*updated);
}

Result<bool> mutationResolver::DeleteRole(const platform::Context& ctx, std::string_view id) const {
  return DeleteById(ctx, kRoleEntity, id, [&](models::Key key) { return r_.DB().DeleteRole(key); });
}

Result<model::PermissionPtr> mutationResolver::CreatePermission(const platform::Context& ctx,
                                                                const model::NewPermission& input) const {
  KUV_TRY(RequireCaller(ctx));
  models::Permission permission;
  permission.code = input.code;
  permission.description = input.description;
  // A code already in use fails here with the store's own unique-constraint message behind the
  // "failed to create" prefix.
  if (auto inserted = r_.DB().InsertPermission(permission); !inserted.ok()) {
    return Failed("create", kPermissionEntity, inserted.error());
  }
  logging::LogMutation(ctx, "CREATE", kPermissionEntity.log, permission.code);
  return ConvertPermission(permission);
}

Result<model::PermissionPtr> mutationResolver::UpdatePermission(
    const platform::Context& ctx, std::string_view id, const model::UpdatePermissionInput& input) const {
  KUV_TRY(RequirePermission(ctx, kPermissionEntity, Action::kUpdate));
  KUV_TRY(auto key, ParseId(id, kPermissionEntity.kind));
  // A permission has no relation to keep or replace, so the save takes the record alone. The
  // transaction still ties the write to the read it is based on.
  auto updated = InWriteTransaction(r_.DB(), [&](const models::Store& store) -> Result<models::Permission> {
    auto permission = store.FindPermission(key);
    if (!permission.ok()) return NotFound(kPermissionEntity.kind, permission.error());
    if (input.code.has_value()) permission->code = *input.code;
    if (input.description.has_value()) permission->description = *input.description;
    if (auto saved = store.SavePermission(*permission); !saved.ok()) {
      return Failed("update", kPermissionEntity, saved.error());
    }
    return permission;
  });
  if (!updated.ok()) return updated.error();
  logging::LogMutation(ctx, "UPDATE", kPermissionEntity.log, updated->code);
  return ConvertPermission(*updated);
}

Result<bool> mutationResolver::DeletePermission(const platform::Context& ctx, std::string_view id) const {
  return DeleteById(ctx, kPermissionEntity, id,
                    [&](models::Key key) { return r_.DB().DeletePermission(key); });
}

Result<std::vector<model::UserPtr>> queryResolver::Users(const platform::Context& ctx) const {
  // Only the roles are loaded, so each role in this list shows no permissions; the single-user
  // query below loads them as well.
  return ListQuery(
      ctx, kUserEntity, [&] { return r_.DB().ListUsers({UserAssoc::Roles}); }, convertUsers);
}

Result<model::UserPtr> queryResolver::User(const platform::Context& ctx, std::string_view id) const {
  return SingleQuery(
      ctx, kUserEntity, id,
      [&](models::Key key) { return r_.DB().FindUser(key, {UserAssoc::RolesPermissions}); }, convertUser);
}

Result<std::vector<model::RolePtr>> queryResolver::Roles(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kRoleEntity, [&] { return r_.DB().ListRoles({RoleAssoc::Permissions}); }, convertRoles);
}

Result<model::RolePtr> queryResolver::Role(const platform::Context& ctx, std::string_view id) const {
  return SingleQuery(
      ctx, kRoleEntity, id, [&](models::Key key) { return r_.DB().FindRole(key, {RoleAssoc::Permissions}); },
      convertRole);
}

Result<std::vector<model::PermissionPtr>> queryResolver::Permissions(const platform::Context& ctx) const {
  return ListQuery(
      ctx, kPermissionEntity, [&] { return r_.DB().ListPermissions(); }, convertPermissions);
}

Result<model::PermissionPtr> queryResolver::Permission(const platform::Context& ctx,
                                                       std::string_view id) const {
  // `SingleQuery` converts one record, hence the local wrapper in place of the list converter.
  return SingleQuery(
      ctx, kPermissionEntity, id, [&](models::Key key) { return r_.DB().FindPermission(key); },
      ConvertPermission);
}

}  // namespace graph
