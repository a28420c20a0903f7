/*
 * Checks the validator by comparing its errors, with their positions, against expected text. Most
 * cases are rows of a table run on the shared test schema; a second table brings its own schemas,
 * and one test makes sure that each rule is seen rejecting something. The remaining tests build
 * documents in loops to reach the error limit and to keep the validator from quadratic or
 * exponential work, deep recursion and bloated errors.
 */
#include "platform/graphql/validation/validate.hpp"

#include <gtest/gtest.h>

#include "platform/graphql/validation/testing/check.hpp"
#include "platform/graphql/validation/testing/documents.hpp"
#include "platform/graphql/validation/testing/schema.hpp"

namespace platform::graphql::validation {
namespace {

const Row kRows[] = {
    // What IDEs send first
    {"", kIntrospectionQuery, {}},
    // ExecutableDefinitions
    {"ExecutableDefinitions",
     "{ dog { name } } type Foo { a: Int } schema { query: Query } directive @d on FIELD",
     {"1:18: The \"Foo\" definition is not executable.", "1:38: The schema definition is not executable.",
      "1:62: The \"d\" definition is not executable."}},
    // UniqueOperationNames
    {"UniqueOperationNames", "query A { dog { name } } query B { cat { name } }", {}},
    {"UniqueOperationNames",
     "query A { dog { name } } query A { cat { name } }",
     {"1:7,1:32: There can be only one operation named \"A\"."}},
    // LoneAnonymousOperation
    {"LoneAnonymousOperation",
     "{ dog { name } } query B { cat { name } }",
     {"1:1: This anonymous operation must be the only defined operation."}},
    // SingleFieldSubscriptions, with the relaxation for aliases of one field
    {"SingleFieldSubscriptions", "subscription S { barked { name } }", {}},
    {"SingleFieldSubscriptions", "subscription S { a: barked { name } b: barked { id } }", {}},
    {"SingleFieldSubscriptions", "subscription S { barked { name } meowed @skip(if: true) { name } }", {}},
    {"SingleFieldSubscriptions",
     "subscription S { barked { name } meowed { name } }",
     {"1:34: Subscription \"S\" must select only one top level field."}},
    {"SingleFieldSubscriptions",
     "subscription { ...F } fragment F on Subscription { barked { name } meowed { name } }",
     {"1:68: Anonymous Subscription must select only one top level field."}},
    {"SingleFieldSubscriptions",
     "subscription S { __typename }",
     {"1:18: Subscription \"S\" must not select an introspection top level field."}},
    // KnownTypeNames
    {"KnownTypeNames",
     "query Q($a: Unicorn) { dog { ... on Catt { name } } }",
     {"1:13: Unknown type \"Unicorn\".", "1:37: Unknown type \"Catt\". Did you mean \"Cat\"?"}},
    // FragmentsOnCompositeTypes
    {"FragmentsOnCompositeTypes",
     "{ dog { ... on Boolean { name } } } fragment F on Size { name }",
     {"1:16: Fragment cannot condition on non composite type \"Boolean\".",
      "1:51: Fragment \"F\" cannot condition on non composite type \"Size\"."}},
    // VariablesAreInputTypes
    {"VariablesAreInputTypes",
     "query Q($f: Filter, $s: [Size!]) { args { filter(filter: $f) } dogs(sizes: $s) { name } }",
     {}},
    {"VariablesAreInputTypes",
     "query Q($a: Dog, $b: [[Pet!]]!, $c: Filter) { dog { name } }",
     {"1:13: Variable \"$a\" cannot be non-input type \"Dog\".",
      "1:22: Variable \"$b\" cannot be non-input type \"[[Pet!]]!\"."}},
    // ScalarLeafs
    {"ScalarLeafs",
     "{ dog { name { x } owner } }",
     {"1:14: Field \"name\" must not have a selection since type \"String\" has no subfields.",
      "1:20: Field \"owner\" of type \"Human\" must have a selection of subfields. Did you mean \"owner { "
      "... }\"?"}},
    {"ScalarLeafs",
     "{ human { friends } }",
     {"1:11: Field \"friends\" of type \"[Human!]!\" must have a selection of subfields. Did you mean "
      "\"friends { "
      "... }\"?"}},
    // FieldsOnCorrectType
    {"FieldsOnCorrectType", "{ dog { __typename name } animal { __typename ... on Dog { barks } } }", {}},
    {"FieldsOnCorrectType",
     "{ dog { nmae } pet { barks } animal { name } }",
     {"1:9: Cannot query field \"nmae\" on type \"Dog\". Did you mean \"name\"?",
      "1:22: Cannot query field \"barks\" on type \"Pet\". Did you mean to use an inline fragment on "
      "\"Dog\"?",
      "1:39: Cannot query field \"name\" on type \"Animal\". Did you mean to use an inline fragment on "
      "\"Named\", "
      "\"Pet\", \"Cat\", or \"Dog\"?"}},
    // UniqueFragmentNames
    {"UniqueFragmentNames",
     "{ dog { ...F } } fragment F on Dog { name } fragment F on Dog { barks }",
     {"1:27,1:54: There can be only one fragment named \"F\"."}},
    // KnownFragmentNames
    {"KnownFragmentNames", "{ dog { ...Missing } }", {"1:12: Unknown fragment \"Missing\"."}},
    // NoUnusedFragments
    {"NoUnusedFragments",
     "{ dog { ...A } } fragment A on Dog { ...B } fragment B on Dog { name } fragment C on Dog { ...D } "
     "fragment D "
     "on Dog { ...C }",
     {"1:72: Fragment \"C\" is never used.", "1:99: Fragment \"D\" is never used."}},
    // PossibleFragmentSpreads
    {"PossibleFragmentSpreads",
     "{ pet { ... on Dog { barks } ... on Named { name } } animal { ... on Pet { name } } humanOrAlien { ... "
     "on "
     "Named { name } } }",
     {}},
    {"PossibleFragmentSpreads",
     "{ dog { ... on Cat { meows } ...H } } fragment H on Human { name }",
     {"1:9: Fragment cannot be spread here as objects of type \"Dog\" can never be of type \"Cat\".",
      "1:30: Fragment \"H\" cannot be spread here as objects of type \"Dog\" can never be of type "
      "\"Human\"."}},
    {"PossibleFragmentSpreads",
     "{ animal { ... on HumanOrAlien { __typename } } }",
     {"1:12: Fragment cannot be spread here as objects of type \"Animal\" can never be of type "
      "\"HumanOrAlien\"."}},
    // NoFragmentCycles
    {"NoFragmentCycles",
     "{ dog { ...A } } fragment A on Dog { ...B } fragment B on Dog { ...C } fragment C on Dog { ...A } "
     "fragment S "
     "on Dog { ...S }",
     {"1:38,1:65,1:92: Cannot spread fragment \"A\" within itself via \"B\", \"C\".",
      "1:119: Cannot spread fragment \"S\" within itself."}},
    // UniqueVariableNames
    {"UniqueVariableNames",
     "query Q($a: Int, $b: Int, $a: String, $a: Int) { dog { name } }",
     {"1:10,1:28,1:40: There can be only one variable named \"$a\"."}},
    {"UniqueVariableNames",
     "query A($x: ID!, $ x: ID!) { human(id: $x) { id } }",
     {"1:10,1:20: There can be only one variable named \"$x\"."}},
    // NoUndefinedVariables
    {"NoUndefinedVariables",
     "query Q($a: Int) { args { int(value: $b) } ...F } fragment F on Query { args { nonNullInt(value: $c) } "
     "}",
     {"1:38,1:1: Variable \"$b\" is not defined by operation \"Q\".",
      "1:98,1:1: Variable \"$c\" is not defined by operation \"Q\"."}},
    {"NoUndefinedVariables", "{ args { int(value: $x) } }", {"1:21,1:1: Variable \"$x\" is not defined."}},
    // NoUnusedVariables
    {"NoUnusedVariables", "query Q($a: Int) { ...F } fragment F on Query { args { int(value: $a) } }", {}},
    {"NoUnusedVariables",
     "query Q($a: Int, $b: Int) { args { int(value: $a) } }",
     {"1:18: Variable \"$b\" is never used in operation \"Q\"."}},
    // KnownDirectives
    {"KnownDirectives",
     "query Q($v: Int @onVariable) @onQuery { dog @onField @onField(label: \"x\") { name @skip(if: false) } "
     "... "
     "@include(if: true) { cat { name } } args { int(value: $v) } }",
     {}},
    {"KnownDirectives",
     "query Q @onField { dog @unknown { name @onQuery } }",
     {"1:9: Directive \"@onField\" may not be used on QUERY.", "1:24: Unknown directive \"@unknown\".",
      "1:40: Directive \"@onQuery\" may not be used on FIELD."}},
    // UniqueDirectivesPerLocation
    {"UniqueDirectivesPerLocation",
     "{ dog @skip(if: false) @skip(if: true) @onField @onField { name } }",
     {"1:7,1:24: The directive \"@skip\" can only be used once at this location."}},
    // KnownArgumentNames
    {"KnownArgumentNames",
     "{ dog { doesKnow(command: SIT, comand: SIT) name @skip(if: true, iff: true) } }",
     {"1:32: Unknown argument \"comand\" on field \"Dog.doesKnow\". Did you mean \"command\"?",
      "1:66: Unknown argument \"iff\" on directive \"@skip\". Did you mean \"if\"?"}},
    // UniqueArgumentNames
    {"UniqueArgumentNames",
     "{ dog { doesKnow(command: SIT, command: HEEL) @skip(if: true, if: false) } }",
     {"1:18,1:32: There can be only one argument named \"command\".",
      "1:53,1:63: There can be only one argument named \"if\"."}},
    // ValuesOfCorrectType
    {"ValuesOfCorrectType",
     "{ args { list(values: \"single\") json(value: {any: [1, \"x\", {deep: true}]}) float(value: 1) "
     "id(value: 7) "
     "filter(filter: {required: true, names: \"one\", nested: {required: false}}) } }",
     {}},
    {"ValuesOfCorrectType",
     "{ args { int(value: \"1\") } }",
     {"1:21: Int cannot represent non-integer value: \"1\""}},
    {"ValuesOfCorrectType",
     "{ args { int(value: 2147483648) } }",
     {"1:21: Int cannot represent non 32-bit signed integer value: 2147483648"}},
    {"ValuesOfCorrectType",
     "{ args { float(value: true) } }",
     {"1:23: Float cannot represent non numeric value: true"}},
    {"ValuesOfCorrectType",
     "{ args { string(value: 1) } }",
     {"1:24: String cannot represent a non string value: 1"}},
    {"ValuesOfCorrectType",
     "{ args { boolean(value: \"yes\") } }",
     {"1:25: Boolean cannot represent a non boolean value: \"yes\""}},
    {"ValuesOfCorrectType",
     "{ args { id(value: 1.5) } }",
     {"1:20: ID cannot represent a non-string and non-integer value: 1.5"}},
    {"ValuesOfCorrectType",
     "{ args { size(value: \"SMALL\") } }",
     {"1:22: Enum \"Size\" cannot represent non-enum value: \"SMALL\". Did you mean the enum value "
      "\"SMALL\"?"}},
    {"ValuesOfCorrectType",
     "{ args { size(value: SMAL) } }",
     {"1:22: Value \"SMAL\" does not exist in \"Size\" enum. Did you mean the enum value \"SMALL\"?"}},
    {"ValuesOfCorrectType",
     "{ args { nonNullInt(value: null) } }",
     {"1:28: Expected value of type \"Int!\", found null."}},
    {"ValuesOfCorrectType",
     "{ args { int(value: [1]) } }",
     {"1:21: Int cannot represent non-integer value: [1]"}},
    {"ValuesOfCorrectType",
     "{ args { list(values: [\"a\", 1]) } }",
     {"1:29: String cannot represent a non string value: 1"}},
    {"ValuesOfCorrectType",
     "{ args { string(value: {a: 1}) } }",
     {"1:24: String cannot represent a non string value: {a: 1}"}},
    {"ValuesOfCorrectType",
     "{ args { filter(filter: 1) } }",
     {"1:25: Expected value of type \"Filter\", found 1."}},
    {"ValuesOfCorrectType",
     "{ args { filter(filter: {size: BIG, nmes: [\"x\"]}) } }",
     {"1:25: Field \"Filter.required\" of required type \"Boolean!\" was not provided.",
      "1:32: Value \"BIG\" does not exist in \"Size\" enum.",
      "1:37: Field \"nmes\" is not defined by type \"Filter\". Did you mean \"names\"?"}},
    {"ValuesOfCorrectType", "{ args { petBy(by: {id: \"1\"}) { name } } }", {}},
    {"ValuesOfCorrectType",
     "{ args { petBy(by: {}) { name } } }",
     {"1:20: OneOf Input Object \"PetBy\" must specify exactly one key."}},
    {"ValuesOfCorrectType",
     "{ args { petBy(by: {id: \"1\", name: \"x\"}) { name } } }",
     {"1:20: OneOf Input Object \"PetBy\" must specify exactly one key."}},
    {"ValuesOfCorrectType",
     "{ args { petBy(by: {id: null}) { name } } }",
     {"1:20: Field \"PetBy.id\" must be non-null."}},
    // A nullable variable is reported here alone, at the object; a non-null one is fine.
    {"",
     "query Q($id: ID, $sure: ID!) { args { petBy(by: {id: $id}) { name } other: petBy(by: {id: $sure}) { "
     "name } } } query R($name: String!) { args { petBy(by: {name: $name}) { name } } }",
     {"1:49: Variable \"id\" must be non-nullable to be used for OneOf Input Object \"PetBy\"."}},
    {"ValuesOfCorrectType",
     "query Q($a: Int = \"x\") { args { int(value: $a) } }",
     {"1:19: Int cannot represent non-integer value: \"x\""}},
    // ProvidedRequiredArguments
    {"ProvidedRequiredArguments", "{ args { multiple(req1: 1, req2: 2) defaulted } }", {}},
    {"ProvidedRequiredArguments",
     "{ args { multiple(req1: 1) } dog { doesKnow @include } }",
     {"1:10: Field \"multiple\" argument \"req2\" of type \"Int!\" is required, but it was not provided.",
      "1:45: Directive \"@include\" argument \"if\" of type \"Boolean!\" is required, but it was not "
      "provided.",
      "1:36: Field \"doesKnow\" argument \"command\" of type \"Command!\" is required, but it was not "
      "provided."}},
    // VariablesInAllowedPosition
    {"VariablesInAllowedPosition",
     "query Q($i: Int = 1, $d: Int, $s: [String!]!, $one: String, $id: ID!) { args { nonNullInt(value: $i) "
     "defaulted(value: $d) list(values: $s) string(value: $one) list2: list(values: [$one]) petBy(by: {id: "
     "$id}) { "
     "name } } }",
     {}},
    {"VariablesInAllowedPosition",
     "query Q($i: Int, $s: [String], $b: Boolean) { args { nonNullInt(value: $i) nonNullList(values: $s) } "
     "dog { "
     "name @skip(if: $b) } }",
     {"1:9,1:72: Variable \"$i\" of type \"Int\" used in position expecting type \"Int!\".",
      "1:18,1:96: Variable \"$s\" of type \"[String]\" used in position expecting type \"[String!]!\".",
      "1:32,1:123: Variable \"$b\" of type \"Boolean\" used in position expecting type \"Boolean!\"."}},

    // OverlappingFieldsCanBeMerged
    {"OverlappingFieldsCanBeMerged",
     "{ dog { name name name owner { name } owner { id } } pet { ... on Dog { x: barks } ... on Cat { x: "
     "meows } } "
     "args { filter(filter: {required: true, size: SMALL}) filter(filter: {size: SMALL, required: true}) } }",
     {}},
    {"OverlappingFieldsCanBeMerged",
     "{ dog { x: name x: nickname } }",
     {"1:9,1:17: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional."}},
    {"OverlappingFieldsCanBeMerged",
     "{ dog { doesKnow(command: SIT) doesKnow(command: HEEL) } }",
     {"1:9,1:32: Fields \"doesKnow\" conflict because they have differing arguments. Use different aliases "
      "on the "
      "fields to fetch both if this was intentional."}},
    {"OverlappingFieldsCanBeMerged",
     "{ pet { ... on Dog { x: barks } ... on Cat { x: lives } } }",
     {"1:22,1:46: Fields \"x\" conflict because they return conflicting types \"Boolean\" and \"Int\". Use "
      "different aliases on the fields to fetch both if this was intentional."}},
    {"OverlappingFieldsCanBeMerged",
     "{ dog { owner { x: name } owner { x: id } } }",
     {"1:9,1:17,1:27,1:35: Fields \"owner\" conflict because subfields \"x\" conflict because \"name\" and "
      "\"id\" "
      "are different fields. Use different aliases on the fields to fetch both if this was intentional."}},
    {"OverlappingFieldsCanBeMerged",
     "{ dog { ...A ...B } } fragment A on Dog { x: name } fragment B on Dog { x: nickname }",
     {"1:43,1:73: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
      "different "
      "aliases on the fields to fetch both if this was intentional."}},
    // Fragments spreading each other below aliased fields: once minutes of work, found by fuzzing.
    {"OverlappingFieldsCanBeMerged",
     kSlowMutualSpreads1,
     {"1:9,1:17: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:114,3:125,3:141,3:149,3:149,3:171,4:22,4:33,4:57,4:49,4:57,4:49: Fields \"Dog\" conflict because "
      "subfields \"arked\" conflict because subfields \"x\" conflict because \"name\" and \"nickname\" are "
      "different fields and subfields \"x\" conflict because \"nicknameam\" and \"name\" are different "
      "fields and subfields \"x\" conflict because \"nicknameam\" and \"nickname\" are different fields and "
      "subfields \"x\" conflict because \"nickname\" and \"name\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:141,3:149: Fields \"x\" conflict because \"name\" and \"nicknameam\" are different fields. Use "
      "different aliases on the fields to fetch both if this was intentional.",
      "3:141,3:171: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
      "different aliases on the fields to fetch both if this was intentional.",
      "3:149,3:171: Fields \"x\" conflict because \"nicknameam\" and \"nickname\" are different fields. Use "
      "different aliases on the fields to fetch both if this was intentional.",
      "4:49,4:57: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
      "different aliases on the fields to fetch both if this was intentional."}},
    {"OverlappingFieldsCanBeMerged",
     kSlowMutualSpreads2,
     {"3:45,3:128: Fields \"on\" conflict because \"on\" and \"oDgon\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:48,3:55: Fields \"Dog\" conflict because \"on\" and \"Dog\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:48,3:82: Fields \"Dog\" conflict because \"on\" and \"Dog\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:128,3:27: Fields \"on\" conflict because \"oDgon\" and \"on\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:48,3:30: Fields \"Dog\" conflict because \"on\" and \"Dog\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "3:82,3:128,3:48,3:30,3:27,3:30: Fields \"Dog\" conflict because subfields \"on\" conflict because "
      "\"oDgon\" and \"on\" are different fields and subfields \"Dog\" conflict because \"on\" and \"Dog\" "
      "are different fields. Use different aliases on the fields to fetch both if this was intentional."}},
    {"OverlappingFieldsCanBeMerged",
     kSlowMutualSpreads3,
     {"1:9,1:17: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use different "
      "aliases on the fields to fetch both if this was intentional.",
      "2:66,2:74: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
      "different aliases on the fields to fetch both if this was intentional.",
      "3:16,3:54,3:67,3:67,3:43,2:53,2:66,2:74: Fields \"Dog\" conflict because subfields \"arked\" conflict "
      "because subfields \"x\" conflict because \"fragment\" and \"name\" are different fields and subfields "
      "\"x\" conflict because \"fragment\" and \"nickname\" are different fields. Use different aliases on "
      "the fields to fetch both if this was intentional.",
      "3:54,3:67,3:67,2:53,2:66,2:74: Fields \"arked\" conflict because subfields \"x\" conflict because "
      "\"fragment\" and \"name\" are different fields and subfields \"x\" conflict because \"fragment\" and "
      "\"nickname\" are different fields. Use different aliases on the fields to fetch both if this was "
      "intentional."}},
    // UniqueInputFieldNames
    {"UniqueInputFieldNames",
     "{ args { filter(filter: {required: true, required: false}) } }",
     {"1:26,1:42: There can be only one input field named \"required\"."}},
};

TEST(ValidateTest, RulesTable) {
  auto schema = TestSchema();
  // Fatal on purpose: TestSchema returns null when its text does not load, and the loop below
  // dereferences it.
  ASSERT_NE(schema, nullptr);
  // The rows share one schema object and are independent of each other, so their order in the
  // table does not matter.
  for (const auto& row : kRows) Check(*schema, row);
}

// Ties the row table to the rule table: a rule added to kRules in validate.cpp appears in
// ValidationRuleNames and fails here until kRows has a row that it rejects.
TEST(ValidateTest, EveryRuleHasRows) {
  for (const auto name : ValidationRuleNames()) {
    if (name == "KnownOperationTypes") continue;  // needs a schema without roots; tested below
    bool rejected = false;
    // A row counts only if it names this rule and expects at least one error. Rows with an empty
    // error list show that valid input passes, which a rule that does nothing would also achieve.
    for (const auto& row : kRows) rejected = rejected || (row.rule == name && !row.errors.empty());
    // Not fatal, so one run lists each rule that lacks a rejecting row.
    EXPECT_TRUE(rejected) << name;
  }
}

// Rows that need a schema of their own.
TEST(ValidateTest, RulesOnTheirOwnSchemas) {
  // Pairs a schema text with a row to run on it. In the CatOrDog case Animal and Mammal are shared
  // by both member types and lead the list; Canine, Dog and Feline follow by name, with Canine
  // ahead of its implementation Dog. Cat has to wait for its interface Feline, which would make it
  // sixth, and the expected list ends at five.
  const struct {
    std::string_view schema;
    Row row;
  } rows[] = {
      // A fragment reaching itself through fields is NoFragmentCycles' error alone.
      {"type T { x: T }  type Query { t: T }",
       {"",
        "{ t { ...fragA } } fragment fragA on T { x { ...fragA x { ...fragA } } }",
        {"1:46: Cannot spread fragment \"fragA\" within itself.",
         "1:59: Cannot spread fragment \"fragA\" within itself."}}},
      // Types that more possible types share first, an interface before its implementations, then names.
      {"interface Animal { name: String } interface Mammal implements Animal { name: String } "
       "interface Canine implements Animal & Mammal { name: String } "
       "type Dog implements Animal & Mammal & Canine { name: String } "
       "interface Feline implements Animal & Mammal { name: String } "
       "type Cat implements Animal & Mammal & Feline { name: String } "
       "union CatOrDog = Cat | Dog type Query { catOrDog: CatOrDog }",
       {"FieldsOnCorrectType",
        "{ catOrDog { name } }",
        {"1:14: Cannot query field \"name\" on type \"CatOrDog\". Did you mean to use an inline fragment on "
         "\"Animal\", \"Mammal\", \"Canine\", \"Dog\", or \"Feline\"?"}}},
      {"interface T { bar: String } type Query { t: T } interface Z implements T { foo: String bar: String } "
       "interface Y implements Z & T { foo: String bar: String } "
       "type X implements Y & Z & T { foo: String bar: String }",
       {"FieldsOnCorrectType",
        "{ t { foo } }",
        {"1:7: Cannot query field \"foo\" on type \"T\". Did you mean to use an inline fragment on \"Z\", "
         "\"Y\", or \"X\"?"}}},
  };
  for (const auto& [text, row] : rows) {
    // The schema is loaded anew for each case and lives until the end of the iteration, so it
    // covers the whole Check call.
    auto loaded = LoadSchema({SchemaSource{"s", std::string(text)}});
    // The text is printed on failure because the source name "s" is the same for each schema and
    // would not tell them apart.
    ASSERT_TRUE(loaded.ok()) << text;
    // Two dereferences: the first takes the shared pointer out of the load result, the second
    // reaches the Schema.
    Check(**loaded, row);
  }
}

TEST(ValidateTest, KnownOperationTypes) {
  // With only a Query type there is no root for mutations or subscriptions. The shared test schema
  // defines all three roots and so cannot produce these errors.
  auto loaded = LoadSchema({SchemaSource{"s", "type Query { a: Int }"}});
  ASSERT_TRUE(loaded.ok());
  // Puts a named mutation, an anonymous subscription and an anonymous query in one document. They
  // start at columns 1, 18 and 37: the mutation takes 16 characters and a space, the subscription
  // 18 and a space.
  auto document = ParseOrFail("mutation M { a } subscription { a } { a }");
  // Runs the full rule set, so the exact list also proves what is absent: field a under the two
  // unsupported operations draws no unknown-field error. The subscription breaks two rules at
  // column 18, and LoneAnonymousOperation comes first, as it does in kRules. The query is reported
  // as well, because being anonymous is wrong beside other operations even when its root exists.
  EXPECT_EQ(Lines(Validate(**loaded, *document)),
            (std::vector<std::string>{
                "1:1: The mutation operation is not supported by the schema.",
                "1:18: This anonymous operation must be the only defined operation.",
                "1:18: The subscription operation is not supported by the schema.",
                "1:37: This anonymous operation must be the only defined operation.",
            }));
}

TEST(ValidateTest, StopsAfterAHundredErrors) {
  std::string text = "{";
  // Each nope is an unknown field and gives one error of its own. With 150 of them the limit of
  // 100 is passed well before the document ends, so validation has to stop midway. Repeating one
  // name adds no merge conflict, since the fields are identical.
  for (int i = 0; i < 150; ++i) text += " nope";
  text += " }";
  auto document = ParseOrFail(text);
  const auto errors = Validate(*TestSchema(), *document);
  // The first 100 errors plus the closing one; the other 50 fields go unreported. Fatal, because
  // errors[100] is read below.
  ASSERT_EQ(errors.size(), 101u);
  // The suggestion depends on the test schema: node is a field of Query and differs from nope in
  // one letter. A closer or equally close field added there could change this text.
  EXPECT_EQ(errors[0].message, "Cannot query field \"nope\" on type \"Query\". Did you mean \"node\"?");
  // The notice comes last, at index 100, so the errors found before the stop keep their places 0
  // to 99.
  EXPECT_EQ(errors[100].message, "Too many validation errors, error limit reached. Validation aborted.");
  // Errors carry the name of the source they were found in, not just a position.
  EXPECT_EQ(errors[0].source_name, "test");
}

// Texts that would be slow to validate if a rule compared all pairs, or recursed along fragment chains.
TEST(ValidateTest, LargeDocumentsStayLinear) {
  std::string repeated = "{ dog {";
  // All 20000 fields share the response name "name", so they fall into one group for
  // OverlappingFieldsCanBeMerged. Comparing all pairs would take 20000 * 19999 / 2, about 200
  // million comparisons.
  for (int i = 0; i < 20000; ++i) repeated += " name";
  repeated += " } }";
  // Empty is the right result, not just a fast one: the same field without arguments merges with
  // itself however often it is repeated.
  EXPECT_TRUE(Validate(*TestSchema(), *ParseOrFail(repeated)).empty());

  // A chain of fragments at one level costs the square of its length (as in the reference implementation);
  // a short one passes, a long one ends with an error instead of minutes of work.
  auto chain = [](int length) {
    // chain(3) gives an operation that spreads F0, then F0 with name and ...F1, F1 with name and
    // ...F2, and F2 with name alone. Each fragment spreads the next at the same level, without a
    // field between them, so all the name fields end up in one selection of dog.
    std::string text = "{ dog { ...F0 } }";
    for (int i = 0; i < length; ++i) {
      text += " fragment F" + std::to_string(i) + " on Dog { name";
      // The last fragment spreads nothing. A spread of F with the number length would name an
      // undefined fragment and add an error that has nothing to do with size.
      if (i + 1 < length) text += " ...F" + std::to_string(i + 1);
      text += " }";
    }
    return text;
  };
  // A squared length of 1000 * 1000 is one million steps, which must stay within the budget.
  // Together with the next check this brackets the limit: lowering it too far fails here.
  EXPECT_TRUE(Validate(*TestSchema(), *ParseOrFail(chain(1000))).empty());
  // Here the square is 400 million, and the validator has to give up. The expected line starts
  // with ": " because the error has no positions to print before the colon. It is also the only
  // line, so the harmless document draws no other complaint before the stop.
  EXPECT_EQ(Lines(Validate(*TestSchema(), *ParseOrFail(chain(20000)))),
            std::vector<std::string>{": Validation aborted: the document is too complex to validate."});

  // Two parallel chains nest selections 5000 deep through fragments and conflict at the bottom.
  std::string nested = "{ dog { ...A0 ...B0 } }";
  // Makes 5000 levels of two fragments each. The A chain and the B chain have the same shape and
  // meet only in the operation, where A0 and B0 are spread side by side, so comparing them means
  // descending both chains in step. Every level adds the fields owner and pets, which puts the
  // conflict below 10000 nested fields; code that recursed once per level would need a very deep
  // call stack.
  for (int i = 0; i < 5000; ++i) {
    // Level 4999 spreads A5000 and B5000, which the loop does not define; they are appended after
    // it.
    const std::string next = std::to_string(i + 1);
    nested +=
        " fragment A" + std::to_string(i) + " on Dog { owner { pets { ... on Dog { ...A" + next + " } } } }";
    nested +=
        " fragment B" + std::to_string(i) + " on Dog { owner { pets { ... on Dog { ...B" + next + " } } } }";
  }
  // The two ends of the chains give alias x to different fields of Dog. Both are Strings, so the
  // conflict lies in the field names and not in their types.
  nested += " fragment A5000 on Dog { x: name } fragment B5000 on Dog { x: nickname }";
  // The parsed document is a temporary that ends with this statement, so the errors have to own
  // the text that the checks below read.
  const auto errors = Validate(*TestSchema(), *ParseOrFail(nested));
  // One conflict at the bottom makes one error, reported where the chains meet. The levels in
  // between add none of their own, because within one chain each level has a single owner and a
  // single pets.
  ASSERT_EQ(errors.size(), 1u);
  // The reason is nested once per field level, so the message grows with the depth; comparing its
  // first two levels is enough to show that the path starts at the top.
  EXPECT_TRUE(errors[0].message.starts_with("Fields \"owner\" conflict because subfields \"pets\" conflict"));

  // A deep selection beside fragments with two fields of one response name at every level: the same pairs
  // are met along 2^depth paths, and with a conflict at the bottom every path leads to it.
  auto doubling = [](int depth, std::string_view bottom) {
    // With depth 2 the operation is { human { ...F0 x: friends { x: friends { y: name}} } }. F0
    // and F1 each select x: friends twice, and both of these spread the next fragment; F2 holds
    // the bottom field. The plain selection reaches y through the same number of x fields as the
    // fragments do, so its y is compared with the bottom.
    std::string text = "{ human { ...F0";
    for (int i = 0; i < depth; ++i) text += " x: friends {";
    // The repeated brace closes the depth friends selections opened by the loop; the last two
    // close human and the operation.
    text += " y: name" + std::string(depth, '}') + " } }";
    for (int i = 0; i < depth; ++i) {
      const std::string next = "...F" + std::to_string(i + 1);
      // Both x fields lead to the same next fragment, which doubles the number of paths at each
      // level: 2 into F1, 4 into F2, 2^depth into the last. The extra id makes the two selections
      // differ, so they cannot be skipped as identical, yet it causes no conflict.
      text += " fragment F" + std::to_string(i) + " on Human { x: friends { " + next + " } x: friends { " +
              next + " id } }";
    }
    return text + " fragment F" + std::to_string(depth) + " on Human { " + std::string(bottom) + " }";
  };
  // Depth 60 gives 2^60 paths, more than 10^18, so this finishes only if a pair of selections that
  // was already compared is not compared again. The bottom field equals the plain selection's y,
  // hence no errors.
  EXPECT_TRUE(Validate(*TestSchema(), *ParseOrFail(doubling(60, "y: name"))).empty());
  // Now y is name in the plain selection and id in the last fragment. This is the harder case: a
  // remembered pair has to bring back its conflict without listing each path that leads to it.
  const auto shared = Validate(*TestSchema(), *ParseOrFail(doubling(60, "y: id")));
  // The x of the plain selection conflicts with each of the two x fields in F0, which makes two
  // errors. The two x fields of F0 do not conflict with each other, as both end at the same y: id.
  ASSERT_EQ(shared.size(), 2u);
  for (const auto& error : shared) {
    // The nesting of the reason starts at the outermost x, where the plain selection and F0 meet.
    EXPECT_TRUE(error.message.starts_with("Fields \"x\" conflict because subfields \"x\" conflict because"));
    // The end of the message names the actual cause at the bottom, with the field of the plain
    // selection first and that of the fragment second.
    EXPECT_TRUE(
        error.message.ends_with("subfields \"y\" conflict because \"name\" and \"id\" are different "
                                "fields. Use different aliases on the fields to fetch both if this was "
                                "intentional."));
    // The bound is loose on purpose. It leaves room for a count that grows moderately over 60
    // levels, while one position per path would exceed 10^18 and exhaust memory long before this
    // check.
    EXPECT_LT(error.locations.size(), 5000u);  // not one per path
  }
}

}  // namespace
}  // namespace platform::graphql::validation
