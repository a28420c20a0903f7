/*
 * Checks loading, error lines and argument evaluation separately. Loading runs against the KUV
 * schema, the line format is tried on errors built by hand, and evaluation uses a table of
 * literals placed into a small query that is parsed but not validated.
 */
#include "mcp/tools/load.hpp"

#include <gtest/gtest.h>

#include "mcp/testing/endpoint.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/language/parser.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::GraphQLError;
using gql::Value;

TEST(LoadTest, DocumentsAndErrorLines) {
  auto schema = testing::KuvSchema();
  auto loaded = LoadQuery(*schema, "query A { tasks { id } } mutation B { deleteTask(id: \"1\") }");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ((*loaded)->operations().size(), 2u);
  EXPECT_EQ((*loaded)->source().name, "input");

  // Validation goes on after its first finding: both anonymous operations are reported, each with
  // the error inside it, in the order of their positions.
  auto invalid = LoadQuery(*schema, "{ tasks }\n{ nope { id } }");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(FormatLoadErrors(invalid.errors()),
            "input:1:1: This anonymous operation must be the only defined operation.\n"
            "input:1:3: Field \"tasks\" of type \"[Task!]!\" must have a selection of subfields. Did you "
            "mean \"tasks { "
            "... }\"?\n"
            "input:2:1: This anonymous operation must be the only defined operation.\n"
            "input:2:3: Cannot query field \"nope\" on type \"Query\". Did you mean \"note\", \"notes\", or "
            "\"role\"?\n");
  auto syntax = LoadQuery(*schema, "{ tasks {");
  ASSERT_FALSE(syntax.ok());
  // The text has nine characters, so its end is reported at column 10.
  EXPECT_EQ(FormatLoadErrors(syntax.errors()), "input:1:10: Syntax Error: Expected Name, found <EOF>.\n");
}

// The lines name "input" whatever source the error names, and carry a path when there is one.
TEST(LoadTest, ErrorLineForms) {
  GraphQLError other_source("Syntax Error: Expected Name, found \"}\".", {{3, 1}}, "schema.graphqls");
  // This error has two locations, and the expected line shows the first, 2:5. The integer in its
  // path is printed bare, as "tasks.0.title".
  GraphQLError with_path("boom", {{2, 5}, {7, 1}});
  with_path.path = {std::string("tasks"), int64_t{0}, std::string("title")};
  GraphQLError nowhere("no location");
  GraphQLError path_only("lost");
  path_only.path = {std::string("a")};
  EXPECT_EQ(FormatLoadErrors({other_source, with_path, nowhere, path_only}),
            "input:3:1: Syntax Error: Expected Name, found \"}\".\n"
            "input:2:5: tasks.0.title boom\n"
            "input: no location\n"
            "input: a lost\n");
  EXPECT_EQ(FormatLoadErrors({}), "");
}

struct EvaluateRow {
  std::string_view literal;
  std::string_view variables;
  std::string_view value;  // JSON, or the error's message
  bool ok = true;
};

// Each literal becomes the argument j of a field f. The query declares $v with the default "d" and
// $w with none, so with empty variables $v gives "d" and $w gives null. The 1.50 row shows that a
// supplied number keeps its written form.
TEST(LoadTest, EvaluateArgument) {
  const EvaluateRow rows[] = {
      {"5", "{}", "5"},
      {"\"x\"", "{}", "\"x\""},
      {"RED", "{}", "\"RED\""},
      {"1.5", "{}", "1.5"},
      {"true", "{}", "true"},
      {"null", "{}", "null"},
      {"[1, \"a\", {b: $w}]", "{}", R"([1,"a",{"b":null}])"},
      {"{a: 1, b: [$v]}", R"({"v": 7})", R"({"a":1,"b":[7]})"},
      {"$v", "{}", "\"d\""},
      {"$v", R"({"v": {"k": 1.50}})", R"({"k":1.50})"},
      {"$w", "{}", "null"},
      {"99999999999999999999", "{}", "integer 99999999999999999999 is out of the 64-bit range", false},
      {"[1e999]", "{}", "number 1e999 is out of the 64-bit float range", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.literal);
    // Parsing alone is enough here, and no schema has to know the field f.
    auto document = gql::Parse(
        gql::Source{"test", "query Q($v: ID = \"d\", $w: Int) { f(j: " + std::string(row.literal) + ") }"});
    ASSERT_TRUE(document.ok());
    const auto& operation = *(*document)->operations()[0];
    auto variables = gql::ReadJson(row.variables);
    ASSERT_TRUE(variables.ok());
    const auto& field = *operation.selection_set->selections[0]->As<gql::ast::Field>();
    auto value = EvaluateArgument(*field.arguments[0].value, operation, variables->object());
    // Stops at the first row with the wrong outcome, before the next line picks the JSON or the
    // error message for comparison.
    ASSERT_EQ(value.ok(), row.ok);
    EXPECT_EQ(value.ok() ? gql::ToJson(*value) : value.error().message, row.value);
  }
}

}  // namespace
}  // namespace mcp::tools
