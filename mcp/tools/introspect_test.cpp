/*
 * Pins the exact text the introspect tool returns, at two levels. Text runs the whole tool against
 * the KUV schema and asserts on each call that the result is a success with one content item;
 * ForType wraps a type name into arguments and goes through Text. The last test skips the tool and
 * calls the formatters directly on a small schema of its own. Since line feeds and blanks are
 * compared too, a change of layout in the formatters shows up here.
 */
#include "mcp/tools/introspect.hpp"

#include <gtest/gtest.h>

#include "mcp/testing/endpoint.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;

// EXPECT is used because the ASSERT macros need a function returning void. If the content were
// empty, at(0) would throw instead of reading past the end.
std::string Text(const gql::ValueObject* arguments) {
  CallToolResult result = Introspect(platform::Context(), *testing::KuvSchema(), arguments);
  EXPECT_FALSE(result.is_error);
  EXPECT_EQ(result.content.size(), 1u);
  return result.content.at(0).text;
}

// Takes a Value and not a string, so that the tests can also pass an integer or a null as the type
// name.
std::string ForType(gql::Value name) {
  gql::ValueObject arguments{{"typeName", std::move(name)}};
  return Text(&arguments);
}

// An input type asked for by name gives just its header with the raw kind, as NewTask shows. The
// form with fields, headed "(Input)", comes from introspectInputType and appears in the overview.
// An unknown name gives ordinary text, because Text expects is_error to be false.
TEST(Introspect, OneTypeByName) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"NewTask", "Type: NewTask (INPUT_OBJECT)\n"},
      {"String", "Type: String (SCALAR)\n"},
      {"Nope", "Type 'Nope' not found\n"},
      {"__TypeKind",
       "Type: __TypeKind (Enum)\nValues:\n  - SCALAR\n  - OBJECT\n  - INTERFACE\n  - UNION\n  - ENUM\n"
       "  - INPUT_OBJECT\n  - LIST\n  - NON_NULL\n"},
      {"Role",
       "Type: Role (Object)\n\nFields:\n  id: ID!\n  name: String!\n  description: String!\n"
       "  permissions: [Permission!]!\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForType(gql::Value::String(c.name)), c.text);

  // Compared as a prefix, since the type has further fields. login is listed here although the
  // mutate tool refuses to run it.
  const std::string mutation = ForType(gql::Value::String("Mutation"));
  EXPECT_TRUE(
      mutation.starts_with("Type: Mutation (Object)\n\nFields:\n"
                           "  login(email: String!, password: String!): AuthPayload!\n"
                           "  createUser(input: NewUser!): User!\n"
                           "  updateUser(id: ID!, input: UpdateUserInput!): User!\n"))
      << mutation;

  const std::string schema = ForType(gql::Value::String("__Schema"));
  EXPECT_TRUE(schema.starts_with("Type: __Schema (Object)\nDescription: A GraphQL Schema defines"));
  // The line feeds at both ends make the match a whole line. A described field ends in " - " and
  // its description; the one below has none and ends right after its type.
  EXPECT_NE(schema.find("\n  types: [__Type!]! - A list of all types supported by this server.\n"),
            std::string::npos);
  EXPECT_NE(schema.find("\n  description: String\n"), std::string::npos);
}

TEST(Introspect, Overview) {
  const std::string overview = Text(nullptr);
  // An empty name, a number and a null each give the same text as no arguments at all.
  for (gql::Value name : {gql::Value::String(""), gql::Value::Int(5), gql::Value::Null()}) {
    EXPECT_EQ(ForType(name), overview);
  }
  // The introspection fields __schema and __type are expected at the end of the Query fields. The
  // Mutation heading closes the text, so the order of the two sections is pinned as well.
  const std::string query_section =
      "# KUV GraphQL Schema Overview\n\n## Query Type\nType: Query (Object)\n\nFields:\n"
      "  users: [User!]!\n  user(id: ID!): User\n  notes: [Note!]!\n  note(id: ID!): Note\n"
      "  roles: [Role!]!\n  role(id: ID!): Role\n  permissions: [Permission!]!\n"
      "  permission(id: ID!): Permission\n  services: [Service!]!\n  service(id: ID!): Service\n"
      "  tasks: [Task!]!\n  task(id: ID!): Task\n  taskStatuses: [TaskStatus!]!\n"
      "  taskStatus(id: ID!): TaskStatus\n  messages: [Message!]!\n  message(id: ID!): Message\n"
      "  __schema: __Schema!\n  __type(name: String!): __Type\n\n## Mutation Type\nType: Mutation (Object)\n";
  EXPECT_TRUE(overview.starts_with(query_section)) << overview.substr(0, 800);
  EXPECT_NE(
      overview.find("\n## Subscription Type\nType: Subscription (Object)\n\nFields:\n  taskCreated: Task!\n"),
      std::string::npos);

  std::vector<std::string> sections;
  // The marker "\n### " is five characters long, so a name starts at at + 5 and runs to the next
  // line feed. For "\n### User\n" found at 0 the name starts at 5, the line feed is at 9, and the
  // length is 9 - 0 - 5 = 4. Searching on from at + 1 keeps the loop from finding the same heading
  // again.
  for (std::size_t at = overview.find("\n### "); at != std::string::npos;
       at = overview.find("\n### ", at + 1)) {
    sections.push_back(overview.substr(at + 5, overview.find('\n', at + 5) - at - 5));
  }
  const std::vector<std::string> expected = {"User",
                                             "Note",
                                             "Role",
                                             "Permission",
                                             "AuthPayload",
                                             "Service",
                                             "Task",
                                             "TaskStatus",
                                             "Message",
                                             "NewUser",
                                             "UpdateUserInput",
                                             "NewNote",
                                             "UpdateNoteInput",
                                             "NewRole",
                                             "UpdateRoleInput",
                                             "NewPermission",
                                             "UpdatePermissionInput",
                                             "NewService",
                                             "UpdateServiceInput",
                                             "NewTask",
                                             "UpdateTaskInput",
                                             "NewTaskStatus",
                                             "UpdateTaskStatusInput",
                                             "NewMessage",
                                             "UpdateMessageInput"};
  // The vectors must agree in order and length, so a type that is doubled, moved or newly listed
  // fails. Query, Mutation and Subscription are absent because their headings have two hash signs.
  EXPECT_EQ(sections, expected);
  EXPECT_NE(
      overview.find("\n## Input Types\n### NewUser\nType: NewUser (Input)\n\nFields:\n  email: String!\n"
                    "  password: String!\n  roles: [ID!]!\n\n"),
      std::string::npos);
  EXPECT_NE(overview.find("\n  receivers: [ID!]\n"), std::string::npos);
  // The last section also ends in a blank line, like those before it.
  EXPECT_TRUE(overview.ends_with("  receivers: [ID!]\n\n"));
}

TEST(Introspect, FieldLines) {
  auto loaded = gql::LoadSchema({{"t.graphqls",
                                  R"(type Query {
                                    "The answer."
                                    a(x: [Int!], y: String = "d"): [[ID]!]
                                    b: Int @deprecated(reason: "use a")
                                    c: Int @deprecated
                                  }
                                  interface Thing { id: ID! }
                                  union Any = Query
                                  "Inputs."
                                  input In { "The v." v: Int! = 3 }
                                  )",
                                  false}});
  // ASSERT stops the test here, because the lines below dereference the loaded schema.
  ASSERT_TRUE(loaded.ok()) << loaded.errors().front().ToString();
  const gql::Schema& schema = **loaded;
  const gql::Type& query = *schema.FindType("Query");
  // The default "d" of y is left out of the line, while the inner and outer non-null marks of the
  // nested list keep their places.
  EXPECT_EQ(formatField(query.fields[0]), "  a(x: [Int!], y: String): [[ID]!] - The answer.\n");
  EXPECT_EQ(formatField(query.fields[1]), "  b: Int [DEPRECATED] - use a\n");
  // A bare @deprecated shows the mark alone, without the default reason GraphQL gives the
  // directive.
  EXPECT_EQ(formatField(query.fields[2]), "  c: Int [DEPRECATED]\n");
  EXPECT_EQ(introspectType(schema, "Thing"), "Type: Thing (Interface)\n\nFields:\n  id: ID!\n");
  // Members follow the header directly, whereas a Fields list has a blank line before it.
  EXPECT_EQ(introspectType(schema, "Any"), "Type: Any (Union)\nMembers:\n  - Query\n");
  EXPECT_EQ(introspectInputType(*schema.FindType("In")),
            "Type: In (Input)\nDescription: Inputs.\n\nFields:\n  v: Int! - The v.\n");
  // A default-constructed reference names no type and still gives a text.
  EXPECT_EQ(formatType(gql::TypeRef()), "Unknown");
}

}  // namespace
}  // namespace mcp::tools
