/*
 * Tests LoadSchema from the outside, by loading small SDL texts and comparing the finished schema
 * or the exact errors. One large schema checks how types, extensions, defaults and the prelude
 * come together, and a table of rejected texts pins the wording, places and order of the messages.
 * The helpers turn a load into either a schema or a list of strings, so that most tests are plain
 * comparisons. Prelude contents are pinned as well, so a change there can fail tests here.
 */
#include "platform/graphql/schema/loader.hpp"

#include <gtest/gtest.h>

#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql {
namespace {

// Each error as "source:line:col[,line:col...]: message".
std::vector<std::string> Errors(std::vector<SchemaSource> sources) {
  auto loaded = LoadSchema(std::move(sources));
  // An accepted schema gives an empty list, which is what the test of accepted texts compares
  // with.
  if (loaded.ok()) return {};
  std::vector<std::string> out;
  for (const auto& error : loaded.errors()) {
    // Starts with the source name alone. An error without any place therefore comes out as ":
    // Query root type must be provided.", with nothing before the colon.
    std::string line = error.source_name;
    for (size_t i = 0; i < error.locations.size(); ++i) {
      line += (i == 0 ? ":" : ",") + std::to_string(error.locations[i].line) + ":" +
              std::to_string(error.locations[i].column);
    }
    out.push_back(line + ": " + error.message);
  }
  return out;
}

// For tests with one text. The source is named "s", which is the prefix seen in the expected
// errors.
std::vector<std::string> Errors(std::string sdl) { return Errors({SchemaSource{"s", std::move(sdl)}}); }

// For schemas that must load. A failure is recorded with the first error and gives null, so
// callers have to use ASSERT_NE before they follow the pointer.
std::shared_ptr<const Schema> Load(std::vector<SchemaSource> sources) {
  auto loaded = LoadSchema(std::move(sources));
  if (!loaded.ok()) {
    ADD_FAILURE() << loaded.errors()[0].ToString();
    return nullptr;
  }
  return *loaded;
}

// Copies the names in field order, so comparing the result checks order as well as content.
std::vector<std::string> FieldNames(const Type& type) {
  std::vector<std::string> names;
  for (const auto& field : type.fields) names.emplace_back(field.name);
  return names;
}

// Covers each kind of type in one schema, with forward references throughout: Root is named by the
// schema definition at the top but defined near the end, and @key is used before it is declared.
TEST(SchemaLoaderTest, BuildsEveryKindOfType) {
  const std::string sdl = R"(
"""The root"""
schema { query: Root mutation: Change }

"Something with an id"
interface Node { id: ID! }
interface Named implements Node { id: ID! name(upper: Boolean = false): String }
type User implements Node & Named @key(fields: "id") @key(fields: "name") {
  id: ID!
  name(upper: Boolean = false, prefix: String): String
  friends(first: Int = 10): [User!]! @deprecated(reason: "use graph")
  oldField: Int @deprecated
}
type Bot implements Node { id: ID! }
union Actor = User | Bot
enum Color { RED GREEN @deprecated(reason: "ugly") BLUE }
input Filter @oneOf { color: Color, ids: [ID!] }
input Page { size: Int = 20, filter: Filter, next: Page }
scalar Date @specifiedBy(url: "https://example.com/date")
directive @key(fields: String!) repeatable on OBJECT | INTERFACE
type Root { node(id: ID!): Node actors(filter: Filter, page: Page = {size: 5}): [Actor] color: Color date: Date }
type Change { touch: Boolean }
)";
  // The second source extends types of the first, and its "extend union" names Bot2 one line
  // before Bot2 is defined. This passes only if all types are created before members are resolved.
  auto schema = Load({{"main.graphql", sdl},
                      {"more.graphql",
                       "extend type Bot { model: String }\n"
                       "extend enum Color { BLACK }\n"
                       "extend union Actor = Bot2\n"
                       "type Bot2 { id: ID! }\n"}});
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->description(), "The root");
  EXPECT_EQ(schema->query_type()->name, "Root");
  EXPECT_EQ(schema->mutation_type()->name, "Change");
  EXPECT_EQ(schema->subscription_type(), nullptr);
  // The two introspection fields come after the four written ones, which is why the checks below
  // use the positions 3, 4 and 5.
  EXPECT_EQ(FieldNames(*schema->query_type()),
            (std::vector<std::string>{"node", "actors", "color", "date", "__schema", "__type"}));
  EXPECT_FALSE(schema->query_type()->fields[3].introspection);
  EXPECT_TRUE(schema->query_type()->fields[4].introspection);
  EXPECT_EQ(schema->query_type()->fields[4].type.ToString(), "__Schema!");
  EXPECT_EQ(schema->query_type()->fields[5].arguments.at(0).type.ToString(), "String!");
  // Only the query type gets the introspection fields.
  EXPECT_EQ(schema->mutation_type()->FindField("__schema"), nullptr);
  // Neither source defines a type named Query, and none is made up: the root is the type the
  // schema definition names.
  EXPECT_EQ(schema->FindType("Query"), nullptr);
  // The prelude is parsed before the sources, so its first type heads the list.
  EXPECT_EQ(schema->types()[0]->name, "Int");
  EXPECT_TRUE(schema->types()[0]->built_in);
  EXPECT_FALSE(schema->FindType("Bot")->built_in);
  EXPECT_FALSE(schema->FindType("Bot")->description.has_value());

  const Type& node = *schema->FindType("Node");
  EXPECT_EQ(node.description, "Something with an id");
  // Three types implement Node, but Named is an interface and does not count as a possible type.
  // The order is that of the definitions.
  ASSERT_EQ(node.possible_types.size(), 2u);
  EXPECT_EQ(node.possible_types[0]->name, "User");
  EXPECT_EQ(node.possible_types[1]->name, "Bot");
  const Type& named = *schema->FindType("Named");
  const Type& actor = *schema->FindType("Actor");
  // The wider type is the first parameter here. Named is a sub type of Node although it is not
  // among the possible types above.
  EXPECT_TRUE(schema->IsSubType(node, named));
  EXPECT_TRUE(schema->IsSubType(node, *schema->FindType("Bot")));
  // Bot2 joined the union through the extension, so this shows that members added that way are
  // linked too.
  EXPECT_TRUE(schema->IsSubType(actor, *schema->FindType("Bot2")));
  EXPECT_FALSE(schema->IsSubType(actor, node));
  // Bot has only an id and declares Node alone, so it is not below Named.
  EXPECT_FALSE(schema->IsSubType(named, *schema->FindType("Bot")));

  const Type& user = *schema->FindType("User");
  // Both uses of @key are kept, as the directive is declared repeatable.
  EXPECT_EQ(user.directives.size(), 2u);
  EXPECT_EQ(user.interfaces.size(), 2u);
  const Field& friends = *user.FindField("friends");
  EXPECT_TRUE(friends.deprecated);
  EXPECT_EQ(friends.deprecation_reason, "use graph");
  EXPECT_EQ(ToJson(*friends.arguments[0].default_value), "10");
  // The text gives no reason for oldField, so this one comes from the default in the prelude's
  // definition of @deprecated. It would be empty if directives were filled in after types.
  EXPECT_EQ(user.FindField("oldField")->deprecation_reason, "No longer supported");
  EXPECT_FALSE(user.FindField("name")->deprecated);
  // Here the narrower type is the first parameter, the reverse of IsSubType. [User!]! fits [Actor]
  // because non-null may stand for nullable at both levels and User is a member of Actor; the next
  // line shows that the opposite does not hold.
  EXPECT_TRUE(schema->IsTypeSubTypeOf(friends.type, schema->FindType("Root")->FindField("actors")->type));
  EXPECT_FALSE(schema->IsTypeSubTypeOf(schema->FindType("Root")->FindField("actors")->type, friends.type));

  const Type& color = *schema->FindType("Color");
  // Three values from the definition and BLACK from the extension, which is placed last.
  ASSERT_EQ(color.enum_values.size(), 4u);
  EXPECT_EQ(color.enum_values[3].name, "BLACK");
  EXPECT_TRUE(color.FindEnumValue("GREEN")->deprecated);
  EXPECT_EQ(color.FindEnumValue("GREEN")->deprecation_reason, "ugly");
  EXPECT_TRUE(schema->FindType("Filter")->is_one_of);
  EXPECT_FALSE(schema->FindType("Page")->is_one_of);
  EXPECT_EQ(schema->FindType("Date")->specified_by_url, "https://example.com/date");
  EXPECT_EQ(FieldNames(*schema->FindType("Bot")), (std::vector<std::string>{"id", "model"}));
  // The default is kept as written: the fields filter and next, which the text leaves out, are not
  // added.
  EXPECT_EQ(ToJson(*schema->FindType("Root")->FindField("actors")->FindArgument("page")->default_value),
            R"({"size":5})");
  // A non-null type without a default makes an argument required, while a nullable field with a
  // default, such as size, is not.
  EXPECT_TRUE(schema->FindType("Root")->FindField("node")->FindArgument("id")->required());
  EXPECT_FALSE(schema->FindType("Page")->FindInputField("size")->required());

  std::vector<std::string> directives;
  for (const auto* d : schema->directives()) directives.emplace_back(d->name);
  // The six prelude directives come first in their own order, then the one from the text.
  EXPECT_EQ(directives, (std::vector<std::string>{"include", "skip", "deprecated", "specifiedBy", "defer",
                                                  "oneOf", "key"}));
  EXPECT_TRUE(schema->FindDirective("key")->repeatable);
  EXPECT_TRUE(schema->FindDirective("key")->HasLocation(DirectiveLocation::kInterface));
  EXPECT_TRUE(schema->FindDirective("defer")->HasLocation(DirectiveLocation::kInlineFragment));
  EXPECT_EQ(schema->FindDirective("defer")->arguments.size(), 2u);
  EXPECT_EQ(schema->typename_field().type.ToString(), "String!");
  // Compares pointers, so the field must refer to the schema's own String type and not to a copy.
  EXPECT_EQ(schema->typename_field().type.named(), schema->FindType("String"));

  // The prelude: every introspection type with its descriptions and fields.
  const Type& type = *schema->FindType("__Type");
  // From here on the checks look at the prelude alone and list its fields in full, so adding or
  // moving one there has to be matched here.
  EXPECT_TRUE(type.built_in);
  EXPECT_EQ(FieldNames(type),
            (std::vector<std::string>{"kind", "name", "description", "specifiedByURL", "fields", "interfaces",
                                      "possibleTypes", "enumValues", "inputFields", "ofType", "isOneOf"}));
  EXPECT_EQ(FieldNames(*schema->FindType("__Directive")),
            (std::vector<std::string>{"name", "description", "isRepeatable", "locations", "args"}));
  EXPECT_EQ(schema->FindType("__DirectiveLocation")->enum_values.size(), 19u);
  EXPECT_EQ(schema->FindType("__Schema")->FindField("types")->description,
            "A list of all types supported by this server.");
  EXPECT_TRUE(
      schema->FindType("__Type")->description->starts_with("The fundamental unit of any GraphQL Schema"));
}

// Has no schema definition, so Query and Subscription are found by name while the mutation comes
// from "extend schema". The type M stands after the extension that names it, and field b from the
// second source follows a from the first.
TEST(SchemaLoaderTest, RootTypesByNameAndExtensionsAcrossSources) {
  auto schema =
      Load({{"a", "type Query { a: Int }\ntype Subscription { s: Int }"},
            {"b", "extend type Query { b: Int }\nextend schema { mutation: M }\ntype M { m: Int }"}});
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(FieldNames(*schema->query_type()), (std::vector<std::string>{"a", "b", "__schema", "__type"}));
  EXPECT_EQ(schema->mutation_type()->name, "M");
  EXPECT_EQ(schema->subscription_type()->name, "Subscription");
}

// The errors must be given in full and in the order in which they are reported.
struct RejectCase {
  std::string sdl;
  std::vector<std::string> errors;
};

// Many cases pin the places as well as the message, and most of them hold a single mistake so that
// one rule is tested at a time.
TEST(SchemaLoaderTest, RejectsInvalidSchemas) {
  // A valid query type on a line of its own, for cases whose mistake lies elsewhere. It ends with
  // a line break, so the text added after it starts at 2:1; in "enum E { A B A }" the two As are
  // then at 2:10 and 2:14.
  const std::string q = "type Query { a: Int }\n";
  // The table has two parts because loading has two checkpoints. Cases in the first part fail
  // while the definitions are collected and resolved. Those in the second reach the type-system
  // rules, which run only if the first stage found nothing, so a text that breaks rules of both
  // stages would show only the errors of the first.
  const std::vector<RejectCase> cases = {
      {q + "type Query { b: Int }", {"s:1:6,2:6: There can be only one type named \"Query\"."}},
      {"type Query { a: Querx }", {"s:1:17: Unknown type \"Querx\". Did you mean \"Query\"?"}},
      {"type Query { a: Int a: String }", {"s:1:14,1:21: Field \"Query.a\" can only be defined once."}},
      {"type Query { a(x: Int, y: Int, x: ID): Int }",
       {"s:1:16,1:32: Argument \"Query.a(x:)\" can only be defined once."}},
      {q + "enum E { A B A }", {"s:2:10,2:14: Enum value \"E.A\" can only be defined once."}},
      {q + "input I { a: Int } extend input I { a: ID }",
       {"s:2:11,2:37: Field \"I.a\" can only be defined once."}},
      {q + "directive @d on FIELD\ndirective @d on QUERY",
       {"s:2:12,3:12: There can be only one directive named \"@d\"."}},
      {q + "directive @d(a: Int, a: Int) on FIELD",
       {"s:2:14,2:22: Argument \"@d(a:)\" can only be defined once."}},
      {q + "scalar String", {"prelude.graphql:9:8,2:8: There can be only one type named \"String\"."}},
      {"type Query @foo { a: Int }", {"s:1:12: Unknown directive \"@foo\"."}},
      {"type Query { a: Int @specifiedBy(url: \"x\") }",
       {"s:1:21: Directive \"@specifiedBy\" may not be used on FIELD_DEFINITION."}},
      {q + "scalar D @specifiedBy",
       {"s:2:10: Directive \"@specifiedBy\" argument \"url\" of type \"String!\" is required, but it was not "
        "provided."}},
      {"type Query { a: Int @deprecated(reasn: \"x\") }",
       {"s:1:33: Unknown argument \"reasn\" on directive \"@deprecated\". Did you mean \"reason\"?"}},
      {"type Query { a: Int @deprecated @deprecated }",
       {"s:1:21,1:33: The directive \"@deprecated\" can only be used once at this location."}},
      {"type Query @oneOf { a: Int } extend type Query @oneOf",
       {"s:1:12: Directive \"@oneOf\" may not be used on OBJECT.",
        "s:1:48: Directive \"@oneOf\" may not be used on OBJECT.",
        "s:1:12,1:48: The directive \"@oneOf\" can only be used once at this location."}},
      {"type Query { a: Int @deprecated(reason: \"a\", reason: \"b\") }",
       {"s:1:33,1:46: There can be only one argument named \"reason\"."}},
      {"type Query { a(x: I = {b: 1, b: 2}): Int } input I { b: Int }",
       {"s:1:24,1:30: There can be only one input field named \"b\"."}},
      {"type Query { a: Int @deprecated(reason: 1) }", {"s:1:41: Argument \"reason\" has invalid value 1."}},
      {q + "extend type Querx { b: Int }",
       {"s:2:13: Cannot extend type \"Querx\" because it is not defined. Did you mean \"Query\"?"}},
      {q + "extend enum Query { A }", {"s:1:1,2:1: Cannot extend non-enum type \"Query\"."}},
      // Extensions and redefinitions in the order of the text, an extension before its definition included;
      // a definition outside the extension's text is not pointed at.
      {q + "extend input I { a: ID } input I { a: Int b: Int } extend input I { a: ID b: ID }",
       {"s:2:18,2:36: Field \"I.a\" can only be defined once.",
        "s:2:18,2:69: Field \"I.a\" can only be defined once.",
        "s:2:43,2:75: Field \"I.b\" can only be defined once."}},
      {q + "extend type String { a: Int }", {"s:2:1: Cannot extend non-object type \"String\"."}},
      {q + "directive @d on OBJECT\nextend type T @d type T @d { a: Int } type T @d @d { b: Int }",
       {"s:3:23,3:44: There can be only one type named \"T\".",
        "s:3:15,3:25: The directive \"@d\" can only be used once at this location.",
        "s:3:15,3:46: The directive \"@d\" can only be used once at this location.",
        "s:3:15,3:49: The directive \"@d\" can only be used once at this location."}},
      {q + "schema { query: Query }\nschema { query: Query }",
       {"s:3:1: Must provide only one schema definition."}},
      {q + "schema { query: Query query: Query }",
       {"s:2:10,2:23: There can be only one query type in schema."}},
      {q + "{ a }", {"s:2:1: Operations and fragments cannot be defined in a schema."}},
      // The type-system rules, checked once the definitions themselves are sound.
      {"type Foo { a: Int }", {": Query root type must be provided."}},
      {"interface Query { a: Int }", {"s:1:1: Query root type must be Object type, it cannot be Query."}},
      {q + "union Mutation = Query",
       {"s:2:1: Mutation root type must be Object type if provided, it cannot be Mutation."}},
      {q + "schema { query: Query mutation: Query }",
       {"s:2:17,2:33: All root types must be different, \"Query\" type is used as query and mutation root "
        "types."}},
      {"type Query", {"s:1:1: Type Query must define one or more fields."}},
      {"type Query { __a: Int }",
       {"s:1:14: Name \"__a\" must not begin with \"__\", which is reserved by GraphQL introspection."}},
      {q + "type __T { a: Int }",
       {"s:2:6: Name \"__T\" must not begin with \"__\", which is reserved by GraphQL introspection."}},
      {"type Query { a: In } input In { x: Int }",
       {"s:1:17: The type of Query.a must be Output Type but got: In."}},
      {"type Query { a(x: [Query]): Int }",
       {"s:1:19: The type of Query.a(x:) must be Input Type but got: [Query]."}},
      {q + "input I { x: Query }", {"s:2:14: The type of I.x must be Input Type but got: Query."}},
      {q + "directive @d(x: Query) on FIELD",
       {"s:2:14: The type of @d(x:) must be Input Type but got: Query."}},
      {"type Query { a(x: Int! @deprecated): Int }",
       {"s:1:24,1:19: Required argument Query.a(x:) cannot be deprecated."}},
      {q + "input I { x: Int! @deprecated }",
       {"s:2:19,2:14: Required input field I.x cannot be deprecated."}},
      {"type Query implements Foo { a: Int } type Foo { a: Int }",
       {"s:1:23: Type Query must only implement Interface types, it cannot implement Foo."}},
      {q + "interface I implements I { a: Int }",
       {"s:2:24: Type I cannot implement itself because it would create a circular reference."}},
      {"interface I { a: Int } type Query implements I & I { a: Int }",
       {"s:1:46,1:50: Type Query can only implement I once."}},
      {"interface I { a: Int b: Int } type Query implements I { a: Int }",
       {"s:1:22,1:31: Interface field I.b expected but Query does not provide it."}},
      {"interface I { a: Int } type Query implements I { a: String }",
       {"s:1:18,1:53: Interface field I.a expects type Int but Query.a is type String."}},
      {"interface I { a(x: Int): Int } type Query implements I { a: Int }",
       {"s:1:17,1:58: Interface field argument I.a(x:) expected but Query.a does not provide it."}},
      {"interface I { a(x: Int): Int } type Query implements I { a(x: Int!): Int }",
       {"s:1:20,1:63: Interface field argument I.a(x:) expects type Int but Query.a(x:) is type Int!."}},
      {"interface I { a: Int } type Query implements I { a(x: Int!): Int }",
       {"s:1:52,1:15: Object field Query.a includes required argument x that is missing from the Interface "
        "field "
        "I.a."}},
      {"interface A { a: Int } interface B implements A { a: Int } type Query implements B { a: Int }",
       {"s:1:47,1:82: Type Query must implement A because it is implemented by B."}},
      {q + "interface I { a: Int } union U = Query | I",
       {"s:2:42: Union type U can only include Object types, it "
        "cannot include I."}},
      {q + "union U = Query | Query", {"s:2:11,2:19: Union type U can only include type Query once."}},
      {q + "union U", {"s:2:1: Union type U must define one or more member types."}},
      {q + "enum E", {"s:2:1: Enum type E must define one or more values."}},
      {q + "input I\nextend input I @oneOf",
       {"s:2:1,3:1: Input Object type I must define one or more fields."}},
      {q + "input I @oneOf { a: Int! b: Int = 1 }",
       {"s:2:21: OneOf input field I.a must be nullable.",
        "s:2:26: OneOf input field I.b cannot have a default value."}},
      {q + "input A { b: B! } input B { a: A! }",
       {"s:2:11,2:29: Cannot reference Input Object \"A\" within itself through a series of non-null fields: "
        "\"b.a\"."}},
  };
  // Compares the whole list, so an extra error fails a case just as a missing one does. The text
  // is printed on failure, as the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(Errors(c.sdl), c.errors) << c.sdl;
}

// The counterpart of the table above: texts that come close to a rule without breaking it.
TEST(SchemaLoaderTest, AcceptsWhatTheRulesAllow) {
  // In order: a field may narrow Int to Int!; it may add an optional argument and narrow the list;
  // an input type may contain itself through a list or a nullable field; a null reason is
  // accepted; a scalar may give its url; a required-looking argument with a default may be
  // deprecated; and a repeatable directive may be used twice.
  const std::vector<std::string> accepted = {
      "interface I { a: Int } type Query implements I { a: Int! }",
      "interface I { a(x: Int): [I] } type Query implements I { a(x: Int, y: Int): [Query!]! }",
      "type Query { a(i: A): Int } input A { a: [A!]! b: A }",
      "type Query { a: Int @deprecated(reason: null) }",
      "scalar S @specifiedBy(url: \"u\")\ntype Query { s: S }",
      "type Query { a(x: Int! = 1 @deprecated): Int }",
      "directive @r repeatable on FIELD_DEFINITION\ntype Query { a: Int @r @r }",
  };
  for (const auto& sdl : accepted) EXPECT_EQ(Errors(sdl), std::vector<std::string>{}) << sdl;
}

TEST(SchemaLoaderTest, SyntaxErrorNamesItsSource) {
  EXPECT_EQ(Errors({{"a.graphql", "type Query { a: Int }"}, {"b.graphql", "type B {\n  x: \n}"}}),
            (std::vector<std::string>{"b.graphql:3:1: Syntax Error: Expected Name, found \"}\"."}));
}

}  // namespace
}  // namespace platform::graphql
