/*
 * Runs request text through the real parser, schema loader and coercion code and compares the
 * outcome with exact JSON text or exact error messages. One small schema serves all the tests, and
 * two tables hold most of the cases: the first coerces variables alone, the second feeds coerced
 * variables on into the arguments of a field. Separate tests cover what does not fit a table row,
 * such as the shape of the variables value, the error limit, directive arguments and the choice of
 * operation. Error positions are part of the expected text, so rewording a query also moves the
 * columns expected for it.
 */
#include <gtest/gtest.h>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/coercion/argument_values.hpp"
#include "platform/graphql/coercion/operation.hpp"
#include "platform/graphql/coercion/variables.hpp"

namespace platform::graphql {
namespace {

// Of the arguments of f only ni is required, so a query that should succeed has to pass it. The
// defaults of d and ld appear in every successful argument map. The default of ld is a bare 3 for
// a list type and so has to arrive as [3]. Outer contains itself, which lets a row build a deep
// path such as o.inner.points[0].x.
constexpr std::string_view kSchema = R"(
enum Color { RED GREEN BLUE }
input Point { x: Int! y: Int = 0 label: String }
input Choice @oneOf { a: Int b: String }
input Outer { points: [Point!] color: Color inner: Outer }
scalar Json
type Query {
  f(i: Int, ni: Int!, d: Int = 7, s: String, id: ID, fl: Float, b: Boolean, c: Color, l: [Int], p: Point,
    ch: Choice, j: Json, ld: [Int] = 3): Int
}
)";

// The static pointer is filled on the first call and keeps the schema alive until the program
// ends, so tests may hold references into it, as ArgumentsTest does with f.
const Schema& TestSchema() {
  static const std::shared_ptr<const Schema> schema = [] {
    auto loaded = LoadSchema({SchemaSource{"values.graphql", std::string(kSchema)}});
    EXPECT_TRUE(loaded.ok()) << loaded.errors()[0].ToString();
    return *loaded;
  }();
  return *schema;
}

// The caller has to keep the returned pointer in a local: the operations, fields and directives
// that the tests look at are reached through this document.
std::shared_ptr<const ast::Document> ParseOrDie(std::string_view text) {
  auto parsed = Parse(Source{"test", std::string(text)});
  EXPECT_TRUE(parsed.ok()) << parsed.errors()[0].ToString();
  return *parsed;
}

// Text that is not valid JSON marks the test as failed but lets it go on with a default Value.
Value Json(std::string_view text) {
  auto value = ReadJson(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : Value();
}

// Flattens each error to "line:column: message", so a whole list can be compared at once, order
// included. An error without a location starts with ": ".
std::vector<std::string> Lines(const std::vector<GraphQLError>& errors) {
  std::vector<std::string> out;
  for (const auto& error : errors) {
    std::string where;
    // Several locations are joined by commas, as in "1:3,1:9"; the first one gets no comma because
    // where is still empty.
    for (const auto& location : error.locations)
      where +=
          (where.empty() ? "" : ",") + std::to_string(location.line) + ":" + std::to_string(location.column);
    out.push_back(where + ": " + error.message);
  }
  return out;
}

// The definitions are placed behind "query Q(", which is eight characters long, so the first one
// starts at column 9. An error about its type points further right: in "$a: Query" the type begins
// at 1:13.
struct VariableRow {
  std::string_view definitions;
  std::string_view variables;
  std::string_view coerced;  // JSON of the coerced variables, or empty when errors are expected
  // Expected output of Lines, in the order reported. This list, not an empty coerced text, decides
  // whether the row should succeed.
  std::vector<std::string> errors;
};

// Expects either the complete set of coerced variables or the complete list of errors, so an extra
// error or an extra variable fails a row just as a missing one does.
TEST(VariablesTest, Table) {
  // Absence and null are kept apart. With "$a: Int = 3, $b: Int = 3, $c: Int, $d: Int" and only b
  // and d sent, both as null, a takes its default 3, b stays null in spite of its default, c gets
  // no entry and d is null. For numbers, 1.0 fits Int and comes out as 1, while 3000000000 is
  // refused because it exceeds 2147483647.
  const VariableRow rows[] = {
      {"$a: Int", R"({"a": 5})", R"({"a":5})", {}},
      {"$a: Int", R"({"a": 1.0})", R"({"a":1})", {}},
      {"$a: Int",
       R"({"a": 4.5})",
       "",
       {"1:9: Variable \"$a\" got invalid value 4.5; Int cannot represent non-integer value: 4.5"}},
      {"$a: Int",
       R"({"a": 3000000000})",
       "",
       {"1:9: Variable \"$a\" got invalid value 3000000000; Int cannot represent non 32-bit signed integer "
        "value: "
        "3000000000"}},
      {"$a: Int",
       R"({"a": "5"})",
       "",
       {"1:9: Variable \"$a\" got invalid value \"5\"; Int cannot represent non-integer value: \"5\""}},
      {"$a: Float", R"({"a": 1})", R"({"a":1})", {}},
      {"$a: Float",
       R"({"a": "x"})",
       "",
       {"1:9: Variable \"$a\" got invalid value \"x\"; Float cannot represent non numeric value: \"x\""}},
      // A String or ID variable takes a JSON number and keeps the text that was sent.
      {"$a: String, $b: String, $c: ID, $d: ID",
       R"({"a": 12, "b": 4.50, "c": 7, "d": "x"})",
       R"({"a":12,"b":4.50,"c":7,"d":"x"})",
       {}},
      {"$a: String",
       R"({"a": true})",
       "",
       {"1:9: Variable \"$a\" got invalid value true; String cannot represent a non string value: true"}},
      {"$a: ID",
       R"({"a": [1]})",
       "",
       {"1:9: Variable \"$a\" got invalid value [1]; ID cannot represent value: [1]"}},
      {"$a: Boolean",
       R"({"a": 1})",
       "",
       {"1:9: Variable \"$a\" got invalid value 1; Boolean cannot represent a non boolean value: 1"}},
      {"$a: Color", R"({"a": "RED"})", R"({"a":"RED"})", {}},
      {"$a: Color",
       R"({"a": "RDE"})",
       "",
       {"1:9: Variable \"$a\" got invalid value \"RDE\"; Value \"RDE\" does not exist in \"Color\" enum. Did "
        "you mean "
        "the enum value \"RED\"?"}},
      {"$a: Color",
       R"({"a": 1})",
       "",
       {"1:9: Variable \"$a\" got invalid value 1; Enum \"Color\" cannot represent non-string value: 1."}},
      // Null, absence and defaults.
      {"$a: Int!", "{}", "", {"1:9: Variable \"$a\" of required type \"Int!\" was not provided."}},
      {"$a: Int!",
       R"({"a": null})",
       "",
       {"1:9: Variable \"$a\" of non-null type \"Int!\" must not be null."}},
      {"$a: Int = 3, $b: Int = 3, $c: Int, $d: Int",
       R"({"b": null, "d": null})",
       R"({"a":3,"b":null,"d":null})",
       {}},
      {"$a: [Int] = 1", "{}", R"({"a":[1]})", {}},
      // Lists: a single value becomes a list of one; items are checked with their index.
      {"$a: [Int], $b: [Int]", R"({"a": 1, "b": [1, null]})", R"({"a":[1],"b":[1,null]})", {}},
      {"$a: [Int!]",
       R"({"a": [1, null, "x"]})",
       "",
       {"1:9: Variable \"$a\" got invalid value null at \"a[1]\"; Expected non-nullable type \"Int!\" not to "
        "be null.",
        "1:9: Variable \"$a\" got invalid value \"x\" at \"a[2]\"; Int cannot represent non-integer value: "
        "\"x\""}},
      // Input objects: defaults filled in, __typename dropped, required and unknown fields reported.
      {"$p: Point", R"({"p": {"x": 1, "__typename": "Point"}})", R"({"p":{"x":1,"y":0}})", {}},
      {"$p: Point",
       R"({"p": {"y": 1, "z": 2}})",
       "",
       {"1:9: Variable \"$p\" got invalid value { y: 1, z: 2 }; Field \"x\" of required type \"Int!\" was "
        "not "
        "provided.",
        "1:9: Variable \"$p\" got invalid value { y: 1, z: 2 }; Field \"z\" is not defined by type "
        "\"Point\". Did "
        "you mean \"x\" or \"y\"?"}},
      {"$p: Point",
       R"({"p": 5})",
       "",
       {"1:9: Variable \"$p\" got invalid value 5; Expected type \"Point\" to be an object."}},
      {"$o: Outer",
       R"({"o": {"inner": {"points": [{"x": "bad"}]}}})",
       "",
       {"1:9: Variable \"$o\" got invalid value \"bad\" at \"o.inner.points[0].x\"; Int cannot represent "
        "non-integer "
        "value: \"bad\""}},
      {"$c: Choice", R"({"c": {"a": 1}})", R"({"c":{"a":1}})", {}},
      {"$c: Choice",
       R"({"c": {"a": 1, "b": "x"}})",
       "",
       {"1:9: Variable \"$c\" got invalid value { a: 1, b: \"x\" }; Exactly one key must be specified for "
        "OneOf type "
        "\"Choice\"."}},
      {"$c: Choice",
       R"({"c": {"a": null}})",
       "",
       {"1:9: Variable \"$c\" got invalid value null at \"c.a\"; Field \"a\" must be non-null."}},
      {"$j: Json", R"({"j": {"any": [1, "x"]}})", R"({"j":{"any":[1,"x"]}})", {}},
      {"$a: Query",
       "{}",
       "",
       {"1:13: Variable \"$a\" expected value of type \"Query\" which cannot be used as an input type."}},
      // Large values are shortened in messages.
      {"$a: Int",
       R"({"a": {"b": {"c": {"d": 1}}}})",
       "",
       {"1:9: Variable \"$a\" got invalid value { b: { c: [Object] } }; Int cannot represent non-integer "
        "value: { b: "
        "{ c: [Object] } }"}},
      {"$a: Int",
       R"({"a": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]})",
       "",
       {"1:9: Variable \"$a\" got invalid value [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ... 2 more items]; Int "
        "cannot "
        "represent non-integer value: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ... 2 more items]"}},
  };
  for (const auto& row : rows) {
    // Names the row in a failure message, since all rows share the same assertion lines.
    SCOPED_TRACE(std::string(row.definitions) + " <- " + std::string(row.variables));
    // The selection { f } only makes the query parse; arguments are not looked at here, so leaving
    // out the required ni does no harm.
    auto document = ParseOrDie("query Q(" + std::string(row.definitions) + ") { f }");
    const Value variables = Json(row.variables);
    auto coerced = CoerceVariableValues(TestSchema(), *document->operations()[0], &variables);
    if (row.errors.empty()) {
      // A failed ASSERT leaves the whole test, so the rows after it do not run, whereas a failed
      // EXPECT moves on to the next row.
      ASSERT_TRUE(coerced.ok()) << coerced.errors()[0].message;
      // Comparing text also pins the order of the keys and the spelling of numbers: 4.50 would not
      // match 4.5.
      EXPECT_EQ(ToJson(Value::Object(*coerced)), row.coerced);
    } else {
      ASSERT_FALSE(coerced.ok());
      EXPECT_EQ(Lines(coerced.errors()), row.errors);
    }
  }
}

// Looks at the coerced values themselves instead of their JSON text: a number sent for a String or
// ID variable must still be a JSON number, not a string holding the same digits.
TEST(VariablesTest, NumbersKeepTheirJsonForm) {
  auto document = ParseOrDie("query Q($s: String, $i: ID) { f }");
  const Value variables = Json(R"({"s": 4.50, "i": 7})");
  auto coerced = CoerceVariableValues(TestSchema(), *document->operations()[0], &variables);
  ASSERT_TRUE(coerced.ok());
  EXPECT_TRUE(coerced->Find("s")->is_json_number());
  EXPECT_EQ(coerced->Find("s")->text(), "4.50");
  EXPECT_TRUE(coerced->Find("i")->is_json_number());
}

// No variables at all and a null value both count as an empty set, whereas a value of another kind
// is refused before any definition is looked at.
TEST(VariablesTest, RequestShapes) {
  auto document = ParseOrDie("query Q($a: Int = 1) { f }");
  const auto& operation = *document->operations()[0];
  auto none = CoerceVariableValues(TestSchema(), operation, nullptr);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(ToJson(Value::Object(*none)), R"({"a":1})");
  const Value null;
  EXPECT_TRUE(CoerceVariableValues(TestSchema(), operation, &null).ok());
  // A list is valid JSON but has no member names to match against the definitions.
  const Value list = Json("[1]");
  auto refused = CoerceVariableValues(TestSchema(), operation, &list);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.errors()[0].message,
            "Variables must be provided as an Object where each property is a variable value. Perhaps look "
            "to see if "
            "an unparsed JSON string was provided.");
}

// Sixty Int variables are each sent true, one error apiece. The first 50 are kept, the next is
// replaced by the limit message and the rest are dropped, which gives 51 entries with the limit
// message at index 50.
TEST(VariablesTest, StopsAfterFiftyErrors) {
  std::string definitions;
  std::string variables = "{";
  for (int i = 0; i < 60; ++i) {
    // Builds "$v0: Int, $v1: Int" and so on, with the matching members below; only the first entry
    // goes without a leading comma.
    definitions += (i ? ", $v" : "$v") + std::to_string(i) + ": Int";
    variables += (i ? ", \"v" : "\"v") + std::to_string(i) + "\": true";
  }
  auto document = ParseOrDie("query Q(" + definitions + ") { f }");
  const Value given = Json(variables + "}");
  auto coerced = CoerceVariableValues(TestSchema(), *document->operations()[0], &given);
  ASSERT_FALSE(coerced.ok());
  ASSERT_EQ(coerced.errors().size(), 51u);
  EXPECT_EQ(coerced.errors()[50].message,
            "Too many errors processing variables, error limit reached. Execution aborted.");
}

// Where an error points depends on its cause. A missing argument is reported at the field, 1:3 in
// "{ f }", while a bad or null one is reported at its value, 1:9 in the query that passes "x" for
// ni.
struct ArgumentRow {
  std::string_view document;
  std::string_view variables;
  std::string_view raw;  // JSON of the argument map, or empty when an error is expected
  // The single error expected, in the form Lines gives it; empty when the row should succeed.
  std::string_view error;
};

// The argument map follows the order in which the schema declares the arguments, not the order of
// the query, so d comes straight after ni even when the query never mentions it.
TEST(ArgumentsTest, Table) {
  // A variable without a value acts differently by position. Passed as a whole argument it counts
  // as not given: "d: $m" falls back to 7 and "i: $m" leaves no entry. Inside a list it becomes
  // null, so [1, $m] gives [1,null], and inside an input object the field takes its default, so y
  // is 0.
  const ArgumentRow rows[] = {
      {"{ f(ni: 1) }", "{}", R"({"ni":1,"d":7,"ld":[3]})", ""},
      {R"({ f(ni: 1, id: 42, s: "x", c: RED, l: 5, p: {x: 1}, fl: 2, ch: {b: "y"}, j: {k: [1]}) })", "{}",
       R"({"ni":1,"d":7,"s":"x","id":42,"fl":2,"c":"RED","l":[5],"p":{"x":1,"y":0},"ch":{"b":"y"},"j":{"k":[1]},)"
       R"("ld":[3]})",
       ""},
      {"query Q($s: String, $n: Int!, $m: Int) { f(ni: $n, s: $s, d: $m, i: $m) }", R"({"s": 4.50, "n": 2})",
       R"({"ni":2,"d":7,"s":4.50,"ld":[3]})", ""},
      {"query Q($m: Int) { f(ni: 1, l: [1, $m], p: {x: 2, y: $m}) }", "{}",
       R"({"ni":1,"d":7,"l":[1,null],"p":{"x":2,"y":0},"ld":[3]})", ""},
      {"query Q($p: Point) { f(ni: 1, p: $p) }", R"({"p": {"x": 5}})",
       R"({"ni":1,"d":7,"p":{"x":5,"y":0},"ld":[3]})", ""},
      {"query Q($n: Int) { f(ni: $n) }", R"({"n": null})", "",
       "1:26: Argument \"ni\" of non-null type \"Int!\" must not be null."},
      {"query Q($n: Int) { f(ni: $n) }", "{}", "",
       "1:26: Argument \"ni\" of required type \"Int!\" was provided the variable \"$n\" which was not "
       "provided a runtime "
       "value."},
      {"{ f }", "{}", "", "1:3: Argument \"ni\" of required type \"Int!\" was not provided."},
      {R"({ f(ni: "x") })", "{}", "", "1:9: Argument \"ni\" has invalid value \"x\"."},
  };
  const Field& f = *TestSchema().query_type()->FindField("f");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.document);
    auto document = ParseOrDie(row.document);
    const auto& operation = *document->operations()[0];
    const Value given = Json(row.variables);
    // Variables have to be coerced first, because ArgumentValues takes the finished set; a row
    // that expects an argument error must still get through this step.
    auto variables = CoerceVariableValues(TestSchema(), operation, &given);
    ASSERT_TRUE(variables.ok()) << variables.errors()[0].message;
    // Each row's query selects f first, so the first selection can be read as a field.
    const auto& field = *operation.selection_set->selections[0]->As<ast::Field>();
    auto raw = ArgumentValues(TestSchema(), f, field, *variables);
    if (row.error.empty()) {
      ASSERT_TRUE(raw.ok()) << raw.errors()[0].message;
      EXPECT_EQ(ToJson(Value::Object(*raw)), row.raw);
    } else {
      ASSERT_FALSE(raw.ok());
      EXPECT_EQ(Lines(raw.errors()), std::vector<std::string>{std::string(row.error)});
    }
  }
}

// The schema text declares neither directive, so both lookups depend on the loaded schema having
// them regardless.
TEST(ArgumentsTest, Directives) {
  auto document = ParseOrDie(R"(query Q($v: Boolean!) { f @include(if: $v) ... @defer(label: "x") { f } })");
  const auto& operation = *document->operations()[0];
  const Value given = Json(R"({"v": true})");
  auto variables = CoerceVariableValues(TestSchema(), operation, &given);
  ASSERT_TRUE(variables.ok());
  const auto& selections = operation.selection_set->selections;
  auto include = DirectiveArgumentValues(TestSchema(), *TestSchema().FindDirective("include"),
                                         selections[0]->As<ast::Field>()->directives[0], *variables);
  ASSERT_TRUE(include.ok());
  EXPECT_EQ(ToJson(Value::Object(*include)), R"({"if":true})");
  // The query gives only the label; the "if" of true in the result is the directive's own default.
  auto defer = DirectiveArgumentValues(TestSchema(), *TestSchema().FindDirective("defer"),
                                       selections[1]->As<ast::InlineFragment>()->directives[0], *variables);
  ASSERT_TRUE(defer.ok());
  EXPECT_EQ(ToJson(Value::Object(*defer)), R"({"if":true,"label":"x"})");
}

// Covers a match by name, both ways an empty name can fail, an unknown name, and the single
// anonymous operation.
TEST(OperationTest, Select) {
  auto two = ParseOrDie("query A { f } query B { f }");
  EXPECT_EQ((*SelectOperation(*two, "B"))->name.value, "B");
  EXPECT_EQ(SelectOperation(*two, "").errors()[0].message,
            "Must provide operation name if query contains multiple operations.");
  EXPECT_EQ(SelectOperation(*two, "C").errors()[0].message, "Unknown operation named \"C\".");
  auto one = ParseOrDie("{ f }");
  EXPECT_EQ(*SelectOperation(*one, ""), one->operations()[0]);
  // A document holding nothing but a fragment parses, yet has no operation to choose.
  auto none = ParseOrDie("fragment F on Query { f }");
  EXPECT_EQ(SelectOperation(*none, "").errors()[0].message, "Must provide an operation.");
}

}  // namespace
}  // namespace platform::graphql
