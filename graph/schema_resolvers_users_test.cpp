// Login, users, roles and permissions.
#include "auth/password.hpp"
#include "graph/schema_resolvers_common.hpp"
#include "graph/testing/domain_fixture.hpp"

namespace graph {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Writes each role as name and number of loaded permissions. "editor/2" means they were loaded,
// "editor/0" that the role came back without them, so one string checks both.
std::vector<std::string> RoleNames(const model::User& user) {
  std::vector<std::string> names;
  for (const auto& role : user.roles)
    names.push_back(role.name + "/" + std::to_string(role.permissions.size()));
  return names;
}

class UsersTest : public testing::DomainTest {
 protected:
  // Permissions are added before the roles that refer to them. `editor_` has both codes and
  // `viewer_` only report:read, so tests can tell one role's demands from the other's. `admin_`
  // gets no role: its codes come from the context each test builds with `As` or `AsAdmin`.
  UsersTest() {
    read_ = temp_.AddPermission("report:read");
    write_ = temp_.AddPermission("task:update");
    editor_ = temp_.AddRole("editor", {read_, write_});
    viewer_ = temp_.AddRole("viewer", {read_});
    admin_ = temp_.AddUser("admin@example.com");
  }

  // A caller that holds every code of the roles above, so its creates may attach them.
  platform::Context Granting() const { return As(admin_, {"report:read", "task:update"}); }

  // A user made through the operation, so its password is a real hash.
  model::UserPtr Create(std::string email, std::string password, std::vector<std::string> roles = {}) {
    // Uses `Granting()` because a create is refused when a listed role has a code the caller
    // lacks.
    auto user = mutation_.CreateUser(Granting(), {std::move(email), std::move(password), std::move(roles)});
    // A non-fatal check, since gtest's ASSERT macros need a function returning void. The message
    // is evaluated only on failure, so `error()` is not called on a success.
    EXPECT_TRUE(user.ok()) << user.error().message;
    // Drops the CREATE_USER line, so that tests see only the lines of their own calls.
    TakeLog();
    return user.ok() ? *user : nullptr;
  }
  std::size_t UserCount() { return store().ListUsers()->size(); }
  // The operations take and return ids as text, while stored records hold them as keys.
  static std::string Id(models::Key key) { return std::to_string(key); }

  models::Permission read_, write_;
  models::Role editor_, viewer_;
  models::User admin_;
};

// Covers an unknown e-mail, a wrong or empty password and an e-mail in other letter case. The
// texts must be equal, or the answer would tell which part was wrong.
TEST_F(UsersTest, LoginGivesOneAnswerForEveryFailure) {
  Create("ada@example.com", "secret", {Id(editor_.id)});
  struct Case {
    std::string email, password;
  };
  const std::vector<Case> cases = {
      {"nobody@example.com", "secret"},
      {"ada@example.com", "wrong"},
      {"ADA@example.com", "secret"},
      {"ada@example.com", ""},
      {"", ""},
      {"admin@example.com", "anything"},  // stored text that is no real hash of it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::ErrorOf(mutation_.Login(Anonymous(), c.email, c.password)), "invalid credentials")
        << c.email << " / " << c.password;
  }
  // Failed logins leave no line, and the one from `Create` was already taken.
  EXPECT_THAT(TakeLog(), IsEmpty());
}

// Both roles hold report:read, yet the token must name it once: editor's two codes and viewer's
// one make two claims, not three. The matcher fails on a duplicate as well as on a missing code.
TEST_F(UsersTest, LoginIssuesATokenWithEveryRoleAndPermissionAndLogsNothing) {
  auto ada = Create("ada@example.com", "secret", {Id(editor_.id), Id(viewer_.id)});
  auto payload = mutation_.Login(Anonymous(), "ada@example.com", "secret");
  // Fatal, because the following lines dereference the payload.
  ASSERT_TRUE(payload.ok()) << payload.error().message;
  EXPECT_THAT(RoleNames(*(*payload)->user), UnorderedElementsAre("editor/2", "viewer/1"));
  auto claims = tokens_->ValidateToken((*payload)->token);
  ASSERT_TRUE(claims.ok());
  EXPECT_EQ(Id(claims->user_id), ada->id);
  EXPECT_EQ(claims->email, "ada@example.com");
  EXPECT_THAT(claims->permissions, UnorderedElementsAre("report:read", "task:update"));
  EXPECT_THAT(TakeLog(), IsEmpty());
}

// A malformed stand-in would be refused at once, and the answer's timing would tell again.
TEST(LoginDummyHash, IsAWellFormedHashOfCostTen) {
  // The prefix fixes the bcrypt variant and a cost of ten. The dummy check takes as long as a real
  // one only if the stored hashes have the same cost.
  EXPECT_THAT(std::string(internal::kLoginDummyHash), ::testing::MatchesRegex("\\$2a\\$10\\$[./A-Za-z0-9]+"));
  // A bcrypt string has 7 characters of prefix, 22 of salt and 31 of digest, which makes 60.
  EXPECT_EQ(internal::kLoginDummyHash.size(), 60u);
  EXPECT_FALSE(auth::CheckPassword("", internal::kLoginDummyHash));
}

// Several rows hold two faults or place a bad id after a good one, so the error shows which step
// ran first.
TEST_F(UsersTest, CreateUserChecksRolesThenPasswordThenTheStore) {
  // bcrypt takes at most 72 bytes, so these are the longest accepted password and the shortest
  // refused one.
  const std::string bytes72(72, 'p'), bytes73(73, 'p');
  struct Case {
    model::NewUser input;
    // nullopt stands for success, so it compares directly with what `ErrorOf` returns.
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {{"a72@example.com", bytes72, {}}, std::nullopt},
      {{"a73@example.com", bytes73, {}}, "failed to hash password: bcrypt: password length exceeds 72 bytes"},
      {{"admin@example.com", "pw", {}}, "failed to create user: UNIQUE constraint failed: users.email"},
      {{"r@example.com", "pw", {Id(editor_.id), "x1"}}, "invalid role ID: parsing \"x1\": invalid syntax"},
      {{"r@example.com", "pw", {Id(editor_.id), "999"}}, "role not found: record not found"},
      {{"r@example.com", bytes73, {"999"}}, "role not found: record not found"},  // roles come first
  };
  for (const auto& c : cases) {
    const std::size_t before = UserCount();
    // A caller without codes is enough here: the rows with roles fail while looking them up,
    // before any code is compared.
    auto created = mutation_.CreateUser(As(admin_), c.input);
    EXPECT_EQ(testing::ErrorOf(created), c.error) << c.input.email;
    // Only a row without an error may add a user, which shows that the refused creates stored
    // nothing.
    EXPECT_EQ(UserCount(), before + (c.error ? 0 : 1));
  }
  // One line for six calls: only the first row succeeds.
  EXPECT_THAT(TakeLog(), ElementsAre(Line("admin@example.com", "CREATE_USER", "a72@example.com")));
  // The 72-byte password must also work for logging in, not just be accepted at creation.
  EXPECT_TRUE(mutation_.Login(Anonymous(), "a72@example.com", bytes72).ok());
}

// Creates stay open to every caller but attach only codes the caller holds: the first one missing is
// named, in the order the input lists the records and, within a role, in the order its codes are read.
TEST_F(UsersTest, CreatesAttachOnlyCodesTheCallerHolds) {
  // Has no codes to hold, so even a caller with none may attach it.
  const models::Role empty = temp_.AddRole("empty");
  const std::string bytes73(73, 'p');
  struct Case {
    std::string name;
    std::vector<std::string> held;  // the caller's codes
    bool user;                      // createUser with these roles, else createRole with these permissions
    std::vector<std::string> ids;
    std::optional<std::string> error;
    // Last and with a default, so rows can leave it out. Only one row sets it: its password could
    // not be hashed, so a permission error proves that the codes are checked first.
    std::string password = "pw";
  };
  // With report:read held, viewer then editor passes the first role and stops at editor's
  // task:update. With task:update held, editor alone stops at report:read. The rows with "999" or
  // "x" put an unheld role or permission first and still expect the lookup error, because all ids
  // are resolved before any code is checked.
  const std::vector<Case> cases = {
      {"a role without codes", {}, true, {Id(empty.id)}, std::nullopt},
      {"a role whose codes are held", {"report:read"}, true, {Id(viewer_.id), Id(empty.id)}, std::nullopt},
      {"a role's codes are all needed",
       {"task:update"},
       true,
       {Id(editor_.id)},
       "unauthorized: missing report:read permission"},
      {"the first role short of a code",
       {"report:read"},
       true,
       {Id(viewer_.id), Id(editor_.id)},
       "unauthorized: missing task:update permission"},
      {"codes are matched exactly",
       {"Report:read", "report:read "},
       true,
       {Id(viewer_.id)},
       "unauthorized: missing report:read permission"},
      {"refused before the password is hashed",
       {},
       true,
       {Id(viewer_.id)},
       "unauthorized: missing report:read permission",
       bytes73},
      {"an unknown role after an unheld one",
       {},
       true,
       {Id(editor_.id), "999"},
       "role not found: record not found"},
      {"a malformed role after an unheld one",
       {},
       true,
       {Id(editor_.id), "x"},
       "invalid role ID: parsing \"x\": invalid syntax"},
      {"permissions held", {"report:read"}, false, {Id(read_.id), Id(read_.id)}, std::nullopt},
      {"permissions in the order given",
       {},
       false,
       {Id(write_.id), Id(read_.id)},
       "unauthorized: missing task:update permission"},
      {"the first permission not held",
       {"task:update"},
       false,
       {Id(write_.id), Id(read_.id)},
       "unauthorized: missing report:read permission"},
      {"an unknown permission after an unheld one",
       {},
       false,
       {Id(write_.id), "999"},
       "permission not found: record not found"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one store, where user e-mails and role names must be unique, so each takes a
    // fresh name: new1, new2 and so on.
    const std::string name = "new" + std::to_string(++n);
    const std::size_t users = UserCount(), roles = store().ListRoles()->size();
    const platform::Context caller = As(admin_, c.held);
    // The two operations return different result types; `ErrorOf` turns both into the same
    // optional text, so one comparison serves them.
    const std::optional<std::string> error =
        c.user ? testing::ErrorOf(mutation_.CreateUser(caller, {name, c.password, c.ids}))
               : testing::ErrorOf(mutation_.CreateRole(caller, {name, "", c.ids}));
    EXPECT_EQ(error, c.error);
    // Both tables are counted in each row: a success adds one record to its own table, and a
    // refusal adds none to either.
    EXPECT_EQ(UserCount(), users + (c.user && !c.error ? 1 : 0));
    EXPECT_EQ(store().ListRoles()->size(), roles + (!c.user && !c.error ? 1 : 0));
    if (c.error) {
      EXPECT_THAT(TakeLog(), IsEmpty());
    } else {
      EXPECT_THAT(TakeLog(),
                  ElementsAre(Line("admin@example.com", c.user ? "CREATE_USER" : "CREATE_ROLE", name)));
    }
  }
}

// Editor is given twice. The create echoes all three entries, whereas a later read shows two
// roles.
TEST_F(UsersTest, CreateUserListsRolesAsGivenAndStoresEachOnce) {
  auto ada = Create("ada@example.com", "pw", {Id(editor_.id), Id(viewer_.id), Id(editor_.id)});
  // As given, without permissions; the user query loads them.
  EXPECT_THAT(RoleNames(*ada), ElementsAre("editor/0", "viewer/0", "editor/0"));
  auto read = query_.User(As(admin_), ada->id);
  ASSERT_TRUE(read.ok());
  EXPECT_THAT(RoleNames(**read), UnorderedElementsAre("editor/2", "viewer/1"));
  // Users lists roles without their permissions.
  auto all = query_.Users(As(admin_));
  ASSERT_TRUE(all.ok());
  // The list also holds `admin_`, so the user is picked out by id.
  for (const auto& user : *all) {
    if (user->id == ada->id) {
      EXPECT_THAT(RoleNames(*user), UnorderedElementsAre("editor/0", "viewer/0"));
    }
  }
}

// Each row compares the result of the update with a later read, because the two show different
// things: the result lists roles only when the input gave some, the read shows what is stored.
TEST_F(UsersTest, UpdateUserKeepsWhatIsAbsentAndReplacesWhatIsGiven) {
  struct Case {
    std::string name;
    // In the order e-mail, password, roles. `{}` in the first two places means absent, while "" is
    // a given, empty text.
    model::UpdateUserInput input;
    std::string email;                      // stored afterwards
    std::string password;                   // that logs in afterwards
    std::vector<std::string> result_roles;  // of the result
    std::vector<std::string> stored_roles;  // of a later read
  };
  // In "roles twice" the result repeats viewer as listed, but the store keeps it once. Results say
  // "viewer/0" and reads "viewer/1", as only the read loads permissions.
  const std::vector<Case> cases = {
      {"nothing given", {{}, {}, {}}, "ada@example.com", "old", {}, {"editor/2"}},
      {"e-mail", {"ada2@example.com", {}, {}}, "ada2@example.com", "old", {}, {"editor/2"}},
      {"empty e-mail", {"", {}, {}}, "", "old", {}, {"editor/2"}},
      {"password", {{}, "new", {}}, "ada@example.com", "new", {}, {"editor/2"}},
      {"roles", {{}, {}, {Id(viewer_.id)}}, "ada@example.com", "old", {"viewer/0"}, {"viewer/1"}},
      {"roles twice",
       {{}, {}, {Id(viewer_.id), Id(viewer_.id)}},
       "ada@example.com",
       "old",
       {"viewer/0", "viewer/0"},
       {"viewer/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new user for each row, so that no row starts from the changes of the one before.
    auto ada = Create("ada@example.com", "old", {Id(editor_.id)});
    auto updated = mutation_.UpdateUser(AsAdmin(admin_), ada->id, c.input);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    EXPECT_EQ((*updated)->email, c.email);
    EXPECT_THAT(RoleNames(**updated), ElementsAreArray(c.result_roles));
    auto read = query_.User(As(admin_), ada->id);
    EXPECT_THAT(RoleNames(**read), UnorderedElementsAreArray(c.stored_roles));
    // Logging in shows which password is stored. In rows that give none, the old one must still
    // match.
    EXPECT_TRUE(mutation_.Login(Anonymous(), c.email, c.password).ok());
    // The update is logged with the new e-mail, the query with the id. The login in between adds
    // no line.
    EXPECT_THAT(TakeLog(), ElementsAre(Line("admin@example.com", "UPDATE_USER", c.email),
                                       Line("admin@example.com", "QUERY_USER", ada->id)));
    // Frees the e-mail: without this, the next row's create would break the unique rule.
    ASSERT_TRUE(mutation_.DeleteUser(AsAdmin(admin_), ada->id).ok());
    TakeLog();
  }
}

// All rows use the same user, since each must leave it as it was. E-mail, roles and password are
// each checked, because a half-done update could change one and not the others.
TEST_F(UsersTest, AFailedUpdateChangesNothing) {
  auto ada = Create("ada@example.com", "old", {Id(editor_.id)});
  struct Case {
    model::UpdateUserInput input;
    std::string error;
  };
  const std::string bytes73(73, 'p');
  // Apart from the e-mail conflict, each row also gives a valid new e-mail, which must not be
  // stored when the password or a role fails.
  const std::vector<Case> cases = {
      // The e-mail breaks the unique rule after the roles were replaced in the same unit.
      {{"admin@example.com", "new", {Id(viewer_.id)}},
       "failed to update user: UNIQUE constraint failed: users.email"},
      {{"x@example.com", bytes73, {}}, "failed to hash password: bcrypt: password length exceeds 72 bytes"},
      {{"x@example.com", "new", {Id(viewer_.id), "-2"}}, "invalid role ID: parsing \"-2\": invalid syntax"},
      {{"x@example.com", "new", {"999"}}, "role not found: record not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::ErrorOf(mutation_.UpdateUser(AsAdmin(admin_), ada->id, c.input)), c.error);
    auto read = query_.User(As(admin_), ada->id);
    EXPECT_EQ((*read)->email, "ada@example.com");
    EXPECT_THAT(RoleNames(**read), ElementsAre("editor/2"));
    // The first row gave the new password "new" together with a taken e-mail; the old one must
    // still log in after the rollback.
    EXPECT_TRUE(mutation_.Login(Anonymous(), "ada@example.com", "old").ok());
  }
  // Not found before the password's fault is told.
  EXPECT_EQ(testing::ErrorOf(mutation_.UpdateUser(AsAdmin(admin_), "999", {{}, bytes73, {}})),
            "user not found: record not found");
}

// The second call still passes the permission check although the user is gone, because the codes
// come from the context. It finds nothing to delete and answers false.
TEST_F(UsersTest, ACallerMayDeleteTheirOwnUser) {
  EXPECT_EQ(mutation_.DeleteUser(AsAdmin(admin_), Id(admin_.id)).value(), true);
  EXPECT_EQ(mutation_.DeleteUser(AsAdmin(admin_), Id(admin_.id)).value(), false);
}

TEST_F(UsersTest, RolesAndPermissions) {
  // Write is listed first and again last, to check that the result keeps both the order and the
  // repeat.
  auto role =
      mutation_.CreateRole(Granting(), {"ops", "runs things", {Id(write_.id), Id(read_.id), Id(write_.id)}});
  ASSERT_TRUE(role.ok());
  ASSERT_EQ((*role)->permissions.size(), 3u);  // as listed
  EXPECT_EQ((*role)->permissions[0].code, "task:update");
  EXPECT_EQ(query_.Role(As(admin_), (*role)->id).value()->permissions.size(), 2u);  // stored once each

  struct Case {
    std::string name;
    model::UpdateRoleInput input;
    std::string stored_name, stored_description;
    std::size_t result_permissions, stored_permissions;
  };
  // The rows change one role in turn, so each starts from what the last one left. The second
  // empties both texts; the third sets the name back to "ops" but gives no description, and
  // therefore expects "".
  const std::vector<Case> cases = {
      {"nothing given", {}, "ops", "runs things", 0, 2},
      {"empty texts", {"", "", {}}, "", "", 0, 2},
      {"permissions", {"ops", {}, {Id(read_.id)}}, "ops", "", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto updated = mutation_.UpdateRole(AsAdmin(admin_), (*role)->id, c.input);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    // Zero when the input lists no permissions: the update then returns none, although the role
    // still has two stored.
    EXPECT_EQ((*updated)->permissions.size(), c.result_permissions);
    auto read = query_.Role(As(admin_), (*role)->id);
    EXPECT_EQ((*read)->name, c.stored_name);
    EXPECT_EQ((*read)->description, c.stored_description);
    EXPECT_EQ((*read)->permissions.size(), c.stored_permissions);
  }
  EXPECT_EQ(testing::ErrorOf(mutation_.UpdateRole(AsAdmin(admin_), (*role)->id, {{}, {}, {"999"}})),
            "permission not found: record not found");

  // Only the code is given, so the description must stay as it was.
  auto permission = mutation_.UpdatePermission(AsAdmin(admin_), Id(read_.id), {"report:view", {}});
  ASSERT_TRUE(permission.ok());
  EXPECT_EQ((*permission)->code, "report:view");
  EXPECT_EQ((*permission)->description, "");
  TakeLog();
}

// A user whose role is deleted no longer shows it; the join rows stay.
TEST_F(UsersTest, ADeletedRoleDropsOutOfItsUsers) {
  auto ada = Create("ada@example.com", "pw", {Id(editor_.id), Id(viewer_.id)});
  // Deletes the role alone and leaves the user untouched; the next read must show editor only.
  ASSERT_TRUE(mutation_.DeleteRole(AsAdmin(admin_), Id(viewer_.id)).value());
  EXPECT_THAT(RoleNames(*query_.User(As(admin_), ada->id).value()), ElementsAre("editor/2"));
}

// Covers creates and updates of four kinds of record. Each error must carry the store's constraint
// message behind the prefix that names the operation and the kind.
TEST_F(UsersTest, UniqueConflictsAreTheStoresOwnWords) {
  // The first status only has to exist, so that its code is taken; the second is the one renamed
  // to it.
  temp_.AddStatus("open");
  auto done = temp_.AddStatus("done");
  struct Case {
    // A callable, because the rows run different operations with different result types. The
    // lambdas capture by reference and run within this test, while `done` and the fixture still
    // exist.
    std::function<std::optional<std::string>()> call;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[&] {
         // No codes are needed here: a role without permissions has nothing to hold, so the call
         // gets as far as the insert.
         return testing::ErrorOf(mutation_.CreateRole(As(admin_), {"editor", "", {}}));
       },
       "failed to create role: UNIQUE constraint failed: roles.name"},
      {[&] {
         return testing::ErrorOf(mutation_.UpdateRole(AsAdmin(admin_), Id(viewer_.id), {"editor", {}, {}}));
       },
       "failed to update role: UNIQUE constraint failed: roles.name"},
      {[&] {
         return testing::ErrorOf(mutation_.CreatePermission(As(admin_), {"report:read", ""}));
       },
       "failed to create permission: UNIQUE constraint failed: permissions.code"},
      {[&] {
         return testing::ErrorOf(
             mutation_.UpdatePermission(AsAdmin(admin_), Id(write_.id), {"report:read", {}}));
       },
       "failed to update permission: UNIQUE constraint failed: permissions.code"},
      {[&] {
         return testing::ErrorOf(mutation_.CreateTaskStatus(As(admin_), {"open", "Open"}));
       },
       "failed to create task status: UNIQUE constraint failed: task_statuses.code"},
      {[&] {
         return testing::ErrorOf(mutation_.UpdateTaskStatus(AsAdmin(admin_), Id(done.id), {"open", {}}));
       },
       "failed to update task status: UNIQUE constraint failed: task_statuses.code"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.error);
  // The mutations log after success only, so conflicts leave no line.
  EXPECT_THAT(TakeLog(), IsEmpty());
}

}  // namespace
}  // namespace graph
