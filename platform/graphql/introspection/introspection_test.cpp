/*
 * Checks introspection from the outside, by running whole documents against a schema and looking
 * only at the JSON that comes back. The table compares complete responses as text, which pins null
 * against empty lists, field order and the treatment of deprecated members. The last test runs
 * large client queries read from a file, where exact text would be unwieldy, so it parses the
 * answer and probes it through small lookup helpers. The counts it expects follow from the same
 * schema as the table, so a change to that schema's members usually touches both.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/graphql/execution/testing/fake_schema.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/testing/row_name.hpp"

namespace platform::graphql::testing {
namespace {


// Each row holds a name, the document, its variables as JSON, and the exact response. Null and
// empty differ on purpose: a union has null fields because the list doesn't apply to its kind,
// while an interface that implements nothing has an empty interfaces list. Likewise isOneOf is
// false for the input object Filter but null for the scalar Url. Default values are GraphQL
// literals inside JSON strings, so the string default of note appears as "\"none\"", with its own
// quotes escaped, and defer's boolean default appears as "true".
const DocumentCase kRows[] = {
    {"an object type",
     R"({ __type(name: "Character") { name kind description fields { name } interfaces { name } possibleTypes { name }
          enumValues { name } inputFields { name } ofType { name } isOneOf specifiedByURL } })",
     "",
     R"({"data":{"__type":{"name":"Character","kind":"OBJECT","description":null,"fields":[{"name":"id"},{"name":"name"},{"name":"nick"},{"name":"best"},{"name":"mentor"},{"name":"friends"},{"name":"tags"},{"name":"boom"},{"name":"strictBoom"}],"interfaces":[{"name":"Named"}],"possibleTypes":null,"enumValues":null,"inputFields":null,"ofType":null,"isOneOf":null,"specifiedByURL":null}}})"},
    {"deprecated fields on request",
     R"({ __type(name: "Character") { fields(includeDeprecated: true) { name isDeprecated deprecationReason } } })",
     "",
     R"({"data":{"__type":{"fields":[{"name":"id","isDeprecated":false,"deprecationReason":null},{"name":"name","isDeprecated":false,"deprecationReason":null},{"name":"nick","isDeprecated":false,"deprecationReason":null},{"name":"best","isDeprecated":false,"deprecationReason":null},{"name":"mentor","isDeprecated":false,"deprecationReason":null},{"name":"friends","isDeprecated":false,"deprecationReason":null},{"name":"tags","isDeprecated":false,"deprecationReason":null},{"name":"boom","isDeprecated":false,"deprecationReason":null},{"name":"strictBoom","isDeprecated":false,"deprecationReason":null},{"name":"oldName","isDeprecated":true,"deprecationReason":"use name"}]}}})"},
    {"an interface",
     R"({ __type(name: "Named") { kind description fields { name type { kind ofType { name } } } possibleTypes { name }
          interfaces { name } } })",
     "",
     R"({"data":{"__type":{"kind":"INTERFACE","description":"Something with a name.","fields":[{"name":"name","type":{"kind":"NON_NULL","ofType":{"name":"String"}}}],"possibleTypes":[{"name":"Character"},{"name":"Droid"}],"interfaces":[]}}})"},
    {"a union", R"({ __type(name: "SearchResult") { kind fields { name } possibleTypes { name } } })", "",
     R"({"data":{"__type":{"kind":"UNION","fields":null,"possibleTypes":[{"name":"Character"},{"name":"Droid"}]}}})"},
    {"enum values, deprecated ones on request",
     R"({ e: __type(name: "Episode") { enumValues { name } all: enumValues(includeDeprecated: true) {
          name isDeprecated deprecationReason } } })",
     "",
     R"({"data":{"e":{"enumValues":[{"name":"NEWHOPE"},{"name":"EMPIRE"}],"all":[{"name":"NEWHOPE","isDeprecated":false,"deprecationReason":null},{"name":"EMPIRE","isDeprecated":false,"deprecationReason":null},{"name":"JEDI","isDeprecated":true,"deprecationReason":"not yet"}]}}})"},
    {"input fields with wrapped types and defaults",
     R"({ __type(name: "Filter") { kind inputFields { name defaultValue type { kind name ofType { kind name
          ofType { kind name ofType { kind name } } } } } all: inputFields(includeDeprecated: true) {
          name isDeprecated deprecationReason } } })",
     "",
     R"({"data":{"__type":{"kind":"INPUT_OBJECT","inputFields":[{"name":"ids","defaultValue":null,"type":{"kind":"NON_NULL","name":null,"ofType":{"kind":"LIST","name":null,"ofType":{"kind":"NON_NULL","name":null,"ofType":{"kind":"SCALAR","name":"ID"}}}}},{"name":"note","defaultValue":"\"none\"","type":{"kind":"SCALAR","name":"String","ofType":null}}],"all":[{"name":"ids","isDeprecated":false,"deprecationReason":null},{"name":"note","isDeprecated":false,"deprecationReason":null},{"name":"legacy","isDeprecated":true,"deprecationReason":"No longer supported"}]}}})"},
    {"oneOf and specifiedByURL",
     R"({ p: __type(name: "Pick") { isOneOf } u: __type(name: "Url") { kind specifiedByURL isOneOf }
          f: __type(name: "Filter") { isOneOf } })",
     "",
     R"({"data":{"p":{"isOneOf":true},"u":{"kind":"SCALAR","specifiedByURL":"https://example.com/url","isOneOf":null},"f":{"isOneOf":false}}})"},
    {"root types; the meta fields are left out",
     R"({ __schema { queryType { name fields { name args { name } } } mutationType { name } subscriptionType { name }
          description } })",
     "",
     R"({"data":{"__schema":{"queryType":{"name":"Query","fields":[{"name":"hero","args":[]},{"name":"heroes","args":[]},{"name":"cast","args":[{"name":"which"}]},{"name":"named","args":[]},{"name":"search","args":[]},{"name":"node","args":[{"name":"id"}]},{"name":"echo","args":[{"name":"text"},{"name":"id"},{"name":"filter"},{"name":"episode"},{"name":"pick"},{"name":"home"}]},{"name":"fail","args":[]},{"name":"strictFail","args":[]},{"name":"gate","args":[{"name":"name"},{"name":"after"}]}]},"mutationType":{"name":"Mutation"},"subscriptionType":{"name":"Subscription"},"description":null}}})"},
    {"an unknown type", R"({ __type(name: "Nope") { name } })", "", R"({"data":{"__type":null}})"},
    {"directives",
     R"({ __schema { directives { name isRepeatable locations args { name defaultValue } } } })", "",
     R"({"data":{"__schema":{"directives":[{"name":"include","isRepeatable":false,"locations":["FIELD","FRAGMENT_SPREAD","INLINE_FRAGMENT"],"args":[{"name":"if","defaultValue":null}]},{"name":"skip","isRepeatable":false,"locations":["FIELD","FRAGMENT_SPREAD","INLINE_FRAGMENT"],"args":[{"name":"if","defaultValue":null}]},{"name":"deprecated","isRepeatable":false,"locations":["FIELD_DEFINITION","ARGUMENT_DEFINITION","INPUT_FIELD_DEFINITION","ENUM_VALUE"],"args":[{"name":"reason","defaultValue":"\"No longer supported\""}]},{"name":"specifiedBy","isRepeatable":false,"locations":["SCALAR"],"args":[{"name":"url","defaultValue":null}]},{"name":"defer","isRepeatable":false,"locations":["FRAGMENT_SPREAD","INLINE_FRAGMENT"],"args":[{"name":"if","defaultValue":"true"},{"name":"label","defaultValue":null}]},{"name":"oneOf","isRepeatable":false,"locations":["INPUT_OBJECT"],"args":[]}]}}})"},
    {"typename inside introspection", R"({ __schema { __typename queryType { __typename kind } } })", "",
     R"({"data":{"__schema":{"__typename":"__Schema","queryType":{"__typename":"__Type","kind":"OBJECT"}}}})"},
    {"arguments from variables",
     R"(query ($n: String!, $d: Boolean) { __type(name: $n) { enumValues(includeDeprecated: $d) { name } } })",
     R"({"n":"Episode","d":true})",
     R"({"data":{"__type":{"enumValues":[{"name":"NEWHOPE"},{"name":"EMPIRE"},{"name":"JEDI"}]}}})"},
};

class IntrospectionTable : public ::testing::TestWithParam<DocumentCase> {};

// The comparison is on strings, not parsed JSON, so a reordered key, a reordered list or an added
// space fails a row even when the data is equivalent.
TEST_P(IntrospectionTable, AnswersExactly) {
  // A binding built inside the body gives every row its own, so rows don't share one and can run
  // in any order or alone.
  CastBinding f;
  RunOptions options;
  options.variables_json = GetParam().variables;
  EXPECT_EQ(RunQuery(f.schema, GetParam().document, options), GetParam().expected);
}

// Without this instantiation the parameterized test has no rows to run.
INSTANTIATE_TEST_SUITE_P(Rows, IntrospectionTable, ::testing::ValuesIn(kRows), platform::testing::RowName());

// Accepts null and non-objects and answers null for them, so lookups can be nested: if "data" is
// missing or null, Member(Member(r, "data"), "__schema") is null instead of a crash. The result
// points into the given value and is valid only while that value lives.
const Value* Member(const Value* value, std::string_view key) {
  if (value == nullptr || value->kind() != Value::Kind::kObject) return nullptr;
  return value->object().Find(key);
}

// Finds the first entry whose name is the given string, skipping entries without a string name.
// The value must be a list, as its kind isn't checked here. The result points into that list.
const Value* TypeNamed(const Value& types, std::string_view name) {
  for (const Value& type : types.list()) {
    const Value* type_name = Member(&type, "name");
    if (type_name != nullptr && type_name->kind() == Value::Kind::kString && type_name->text() == name)
      return &type;
  }
  return nullptr;
}

// A missing list and a JSON null both count as 0, so a type absent from the answer shows up as a
// wrong count in the expectation. Anything else passed in must be a list.
size_t CountOf(const Value* list) { return list == nullptr || list->is_null() ? 0 : list->list().size(); }

// The texts come from the graphql package itself (see introspection_queries.mjs).
TEST(Introspection, ClientQueriesValidateAndRun) {
  std::ifstream file(KUV_INTROSPECTION_QUERIES);
  // Stops here with the path in the message, since an unreadable file would otherwise surface only
  // as a confusing JSON error.
  ASSERT_TRUE(file.good()) << KUV_INTROSPECTION_QUERIES;
  std::stringstream text;
  text << file.rdbuf();
  Result<Value> queries = ReadJson(text.str());
  ASSERT_TRUE(queries.ok());

  // The counts match the table: Character has nine current fields plus oldName, which makes 10.
  // Filter has ids and note plus the deprecated legacy, so a query that asks for deprecated inputs
  // sees 3 and one that doesn't sees 2.
  struct Expectation {
    const char* query;
    size_t character_fields;  // deprecated ones included by every client query
    size_t filter_inputs;     // deprecated input fields only with inputValueDeprecation
  };
  for (const Expectation& e : {Expectation{"allOptions", 10, 3}, Expectation{"graphiql", 10, 2}}) {
    // Adds the query's key to every failure below, as both passes run the same checks.
    SCOPED_TRACE(e.query);
    CastBinding f;
    RunOptions options;
    options.operation_name = "IntrospectionQuery";
    // The key must be present in the file and hold a string, because the lookup result is used
    // directly.
    const std::string answer = RunQuery(f.schema, queries->object().Find(e.query)->text(), options);
    Result<Value> response = ReadJson(answer);
    ASSERT_TRUE(response.ok()) << answer;
    // The key itself has to be absent; even an empty errors list would fail.
    EXPECT_EQ(Member(&*response, "errors"), nullptr) << answer;
    const Value* schema = Member(Member(&*response, "data"), "__schema");
    // An assertion rather than an expectation, because the lookups below dereference what they
    // find under schema.
    ASSERT_NE(schema, nullptr) << answer;
    EXPECT_EQ(Member(Member(schema, "queryType"), "name")->text(), "Query");
    EXPECT_EQ(Member(Member(schema, "subscriptionType"), "name")->text(), "Subscription");
    // Refers into response, which therefore has to outlive the checks that follow.
    const Value& types = *Member(schema, "types");
    // Covers user types of each kind, a built-in scalar and the introspection types themselves:
    // names with a leading "__" are hidden among a type's fields but still listed among the types.
    for (std::string_view name : {"Query", "Character", "Droid", "Named", "SearchResult", "Filter", "Episode",
                                  "Url", "Pick", "String", "__Schema", "__Type", "__TypeKind"}) {
      EXPECT_NE(TypeNamed(types, name), nullptr) << name;
    }
    EXPECT_EQ(CountOf(Member(TypeNamed(types, "Character"), "fields")), e.character_fields);
    EXPECT_EQ(CountOf(Member(TypeNamed(types, "Filter"), "inputFields")), e.filter_inputs);
    // Ten as in the root types row, hero to gate, which shows that __schema and __type aren't
    // counted.
    EXPECT_EQ(CountOf(Member(TypeNamed(types, "Query"), "fields")), 10u);
    EXPECT_EQ(CountOf(Member(schema, "directives")), 6u);
  }
}

}  // namespace
}  // namespace platform::graphql::testing
