/*
 * Feeds GraphQL text to Parse and checks the outcome in three ways: the text Print makes from the
 * tree, the message and position of the first error, and the fields of the tree itself. The
 * table-driven tests go through two helpers that turn a parse into one string, so a case is just
 * an input and the string expected for it. The tests share no state and can run in any order,
 * since each parse gets its own Source. They use the default ParseOptions throughout, so the
 * nesting test depends on the default limit of 512.
 */
#include "platform/graphql/language/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphql/language/printer.hpp"

namespace platform::graphql {
namespace {

// Joins the first error and its first location as "message@line:column", so one comparison covers
// both. Input that parses yields "(parsed)", which lets the nesting test use the same helper for
// accepted documents. The at(0) calls throw if a failure carries no error or no location, so such
// a result fails the test.
std::string ParseError(std::string text) {
  auto parsed = Parse(Source{"test", std::move(text)});
  if (parsed.ok()) return "(parsed)";
  const auto& e = parsed.errors().at(0);
  return e.message + "@" + std::to_string(e.locations.at(0).line) + ":" +
         std::to_string(e.locations.at(0).column);
}

// Returns the error message in place of printed text when parsing fails, so a broken case shows
// its reason in the mismatch. The double dereference goes through the Outcome to the shared
// pointer and then to the document, which the local result keeps alive while Print runs.
std::string Reprint(std::string text) {
  auto parsed = Parse(Source{"test", std::move(text)});
  if (!parsed.ok()) return parsed.errors()[0].message;
  return Print(**parsed);
}

struct PrintCase {
  std::string text;
  std::string printed;
};

TEST(ParserTest, PrintsWhatItParsed) {
  const std::vector<PrintCase> cases = {
      {"{ a }", "{\n  a\n}"},
      {"query { a, b }", "{\n  a\n  b\n}"},
      {"mutation { a }", "mutation {\n  a\n}"},
      {"subscription S @d { a }", "subscription S @d {\n  a\n}"},
      {"query Q($a: Int = 1, $b: [String!]! @dir) @op { alias: field(arg: $a, list: [1, 2.5, \"s\", true, "
       "null, "
       "ENUM, {k: \"v\", n: {}}]) @skip(if: true) { sub } ...Frag ... on T { x } ... @include(if: $c) { y } "
       "}",
       "query Q($a: Int = 1, $b: [String!]! @dir) @op {\n"
       "  alias: field(arg: $a, list: [1, 2.5, \"s\", true, null, ENUM, {k: \"v\", n: {}}]) @skip(if: true) "
       "{\n"
       "    sub\n  }\n  ...Frag\n  ... on T {\n    x\n  }\n  ... @include(if: $c) {\n    y\n  }\n}"},
      {"fragment F on T @d { a { b } }", "fragment F on T @d {\n  a {\n    b\n  }\n}"},
      {"{ f(s: \"tab\\t \\u00e9 \\u0001 \\\"q\\\" \\\\\") }",
       "{\n  f(s: \"tab\\t \xC3\xA9 \\u0001 \\\"q\\\" \\\\\")\n}"},
      {"{ f(a: 1e10, b: -0, c: 0.5E-3, d: []) }", "{\n  f(a: 1e10, b: -0, c: 0.5E-3, d: [])\n}"},
      {"{ f(a: \"\"\"  x\n  \"y\"\"\") }", "{\n  f(a: \"\"\"\n    x\n  \"y\n  \"\"\")\n}"},
      {"\"\"\"\nDesc\n\"\"\"\ntype A implements B & C @d {\n  \"field desc\" f(a: Int = 1 @x, b: String): "
       "[A!]! "
       "@deprecated(reason: \"no\")\n}",
       "\"\"\"Desc\"\"\"\ntype A implements B & C @d {\n  \"field desc\"\n  f(a: Int = 1 @x, b: String): "
       "[A!]! "
       "@deprecated(reason: \"no\")\n}"},
      {"type A { f(\"d\" a: Int): Int }", "type A {\n  f(\n    \"d\"\n    a: Int\n  ): Int\n}"},
      {"schema @d { query: Q mutation: M } extend schema { subscription: S }",
       "schema @d {\n  query: Q\n  mutation: M\n}\n\nextend schema {\n  subscription: S\n}"},
      {"scalar Date @specifiedBy(url: \"u\") union U = | A | B extend union U = C",
       "scalar Date @specifiedBy(url: \"u\")\n\nunion U = A | B\n\nextend union U = C"},
      {"enum E { A \"b\" B @deprecated } extend enum E @d",
       "enum E {\n  A\n  \"b\"\n  B @deprecated\n}\n\nextend enum E @d"},
      {"input I @oneOf { a: Int = 1, b: [I!] } extend input I { c: ID }",
       "input I @oneOf {\n  a: Int = 1\n  b: [I!]\n}\n\nextend input I {\n  c: ID\n}"},
      {"interface I implements J & K { a: Int } extend interface I implements L",
       "interface I implements J & K {\n  a: Int\n}\n\nextend interface I implements L"},
      {"directive @d(a: Int = 2) repeatable on FIELD | QUERY\ndirective @e on | SCHEMA",
       "directive @d(a: Int = 2) repeatable on FIELD | QUERY\n\ndirective @e on SCHEMA"},
      {"extend type A @d extend scalar S @e", "extend type A @d\n\nextend scalar S @e"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reprint(c.text), c.printed) << c.text;
}

// Printing must reach a fixed point after one pass: the printed form has to parse, and printing it
// again must change nothing.
TEST(ParserTest, PrintedFormParsesToItself) {
  // The 80-character string makes the argument list of h too long for one line, so the broken
  // layout is also parsed again.
  const std::string text =
      "query Q($v: [Int!] = [1, 2]) @a { x: f(a: $v, o: {b: [\"c\"]}) @include(if: true) { ...F ... on T { g "
      "} } }\n"
      "fragment F on T { h(long: \"" +
      std::string(80, 'z') + "\") }";
  const std::string once = Reprint(text);
  EXPECT_EQ(Reprint(once), once);
  // Without this check the test could pass with the arguments on one line. It also fails if
  // Reprint returned an error message instead of a document.
  EXPECT_NE(once.find("h(\n"), std::string::npos) << "a long argument line breaks";
}

TEST(ParserTest, ShorthandQueryAfterABodilessTypeKeepsItsKeyword) {
  // Printed as "{ ... }" the query would become the enum's body.
  const std::string once = Reprint("enum E query { a }");
  // The blank line between definitions means nothing to the parser, so only the keyword separates
  // the query from the enum.
  EXPECT_EQ(once, "enum E\n\nquery {\n  a\n}");
  EXPECT_EQ(Reprint(once), once);
  // With no definition before it, the query can safely use the short form.
  EXPECT_EQ(Reprint("{ a }"), "{\n  a\n}");
}

// The error string includes the "@line:column" suffix that ParseError adds.
struct ErrorCase {
  std::string text;
  std::string error;
};

// Positions name the token where parsing could not go on, not the start of the construct. In "{
// a(b: 1 }" the list of arguments is still open, so the "}" at column 10 is read as the start of
// another argument and a Name is expected. Errors inside a token point into it: the bad escape is
// reported at its backslash, and the unterminated string at column 26, just past its 25
// characters. An extension must add something, so "extend type A" fails at the end of input.
TEST(ParserTest, SyntaxErrors) {
  const std::vector<ErrorCase> cases = {
      {"", "Syntax Error: Unexpected <EOF>.@1:1"},
      {"  # only a comment\n", "Syntax Error: Unexpected <EOF>.@2:1"},
      {"{", "Syntax Error: Expected Name, found <EOF>.@1:2"},
      {"{}", "Syntax Error: Expected Name, found \"}\".@1:2"},
      {"{ a } }", "Syntax Error: Unexpected \"}\".@1:7"},
      {"{ a(b: 1 }", "Syntax Error: Expected Name, found \"}\".@1:10"},
      {"{ a() }", "Syntax Error: Expected Name, found \")\".@1:5"},
      {"{ f(a: [1, 2) }", "Syntax Error: Unexpected \")\".@1:13"},
      {"{ f(a: {b 1}) }", "Syntax Error: Expected \":\", found Int \"1\".@1:11"},
      {"query Q($v: Int = $x) { a }", "Syntax Error: Unexpected variable \"$x\" in constant value.@1:19"},
      {"query Q($v: Int = $) { a }", "Syntax Error: Unexpected \"$\".@1:19"},
      {"query Q($a) { a }", "Syntax Error: Expected \":\", found \")\".@1:11"},
      {"query Q($a: Int!!) { a }", "Syntax Error: Expected \"$\", found \"!\".@1:17"},
      {"{ ...on }", "Syntax Error: Expected Name, found \"}\".@1:9"},
      {"fragment on on T { a }", "Syntax Error: Unexpected Name \"on\".@1:10"},
      {"fragment F T { a }", "Syntax Error: Expected \"on\", found Name \"T\".@1:12"},
      {"notakeyword { a }", "Syntax Error: Unexpected Name \"notakeyword\".@1:1"},
      {"query: { a }", "Syntax Error: Expected \"{\", found \":\".@1:6"},
      {"\"desc\" query { a }",
       "Syntax Error: Unexpected description, descriptions are supported only on type definitions.@1:1"},
      {"{ a } extra", "Syntax Error: Unexpected Name \"extra\".@1:7"},
      {"{ f(s: \"\\x\") }", "Syntax Error: Invalid character escape sequence: \"\\x\".@1:9"},
      {"\"unterminated description\ntype A", "Syntax Error: Unterminated string.@1:26"},
      {"schema {}", "Syntax Error: Expected Name, found \"}\".@1:9"},
      {"schema { other: Q }", "Syntax Error: Unexpected Name \"other\".@1:10"},
      {"type A { f: [Int }", "Syntax Error: Expected \"]\", found \"}\".@1:18"},
      {"type A { f }", "Syntax Error: Expected \":\", found \"}\".@1:12"},
      {"type A {}", "Syntax Error: Expected Name, found \"}\".@1:9"},
      {"type A implements { f: Int }", "Syntax Error: Expected Name, found \"{\".@1:19"},
      {"enum E { true }",
       "Syntax Error: Name \"true\" is reserved and cannot be used for an enum value.@1:10"},
      {"union U = A |", "Syntax Error: Expected Name, found <EOF>.@1:14"},
      {"directive @d on FOO", "Syntax Error: Unexpected Name \"FOO\".@1:17"},
      {"directive @d(a: Int) FIELD", "Syntax Error: Expected \"on\", found Name \"FIELD\".@1:22"},
      {"directive d on FIELD", "Syntax Error: Expected \"@\", found Name \"d\".@1:11"},
      {"input I { a: Int = $v }", "Syntax Error: Unexpected variable \"$v\" in constant value.@1:20"},
      {"type A @d(a: $v) { f: Int }", "Syntax Error: Unexpected variable \"$v\" in constant value.@1:14"},
      {"extend type A", "Syntax Error: Unexpected <EOF>.@1:14"},
      {"extend schema", "Syntax Error: Unexpected <EOF>.@1:14"},
      {"extend foo A", "Syntax Error: Unexpected Name \"foo\".@1:8"},
      {"\"d\" extend type A @d",
       "Syntax Error: Unexpected description, descriptions are supported only on type "
       "definitions.@1:1"},
      {"{ a }\n\n  \xE2\x82\xAC", "Syntax Error: Unexpected character: U+20AC.@3:3"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.text;
}

TEST(ParserTest, NestingDepthIsLimited) {
  // Repeats the opening text depth times, then the core, then the closing text equally often. For
  // example, depth 2 with "{a" and "}" gives "{a{a}}".
  auto nested = [](size_t depth, std::string open, std::string core, std::string close) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    s += core;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
  };
  EXPECT_EQ(ParseError(nested(512, "{a", "", "}")), "(parsed)");
  // The error sits on the bracket that goes one level too deep: 512 openings of two characters
  // fill columns 1 to 1024, so the 513th starts at 1025.
  EXPECT_EQ(ParseError(nested(513, "{a", "", "}")),
            "Syntax Error: Document exceeds the maximum nesting depth of 512.@1:1025");
  // Values and list types count against the same limit as the selection set around them.
  EXPECT_EQ(ParseError("{ f(a: " + nested(511, "[", "1", "]") + ") }"), "(parsed)");
  // The selection set uses one level, so the 512th "[" is the one too many. Seven characters
  // precede the list, which puts it at column 7 + 512 = 519.
  EXPECT_EQ(ParseError("{ f(a: " + nested(512, "[", "1", "]") + ") }"),
            "Syntax Error: Document exceeds the maximum nesting depth of 512.@1:519");
  // Each object opening takes three characters, so the 512th starts at 7 + 511 * 3 + 1 = 1541. The
  // remaining levels do not change the result.
  EXPECT_EQ(ParseError("{ f(a: " + nested(100000, "{b:", "1", "}") + ") }"),
            "Syntax Error: Document exceeds the maximum nesting depth of 512.@1:1541");
  // No selection set surrounds a variable's type, so list types get all 512 levels. The 513th "["
  // follows 11 characters and lies at column 524.
  EXPECT_EQ(ParseError("query ($a: " + nested(600, "[", "Int", "]") + ") { a }"),
            "Syntax Error: Document exceeds the maximum nesting depth of 512.@1:524");
  // Stack depth must not depend on the input beyond the limit, also for unterminated input.
  EXPECT_EQ(ParseError(std::string(1000000, '[')), "Syntax Error: Unexpected \"[\".@1:1");
  EXPECT_EQ(ParseError("{ f(a: " + std::string(1000000, '[')),
            "Syntax Error: Document exceeds the maximum nesting depth of 512.@1:519");
}

// Checks only that broken input comes back as a failed result, leaving message and position open.
TEST(ParserTest, GarbageIsAnErrorNotACrash) {
  // The explicit length keeps the null byte in the first input, since a string built from the
  // pointer alone would be empty. The last input ends inside a comment, which leaves its selection
  // set unclosed.
  const std::vector<std::string> inputs = {
      std::string("\0", 1),
      "{ a(b: { c: [ } ] ) }",
      "query ($",
      "...",
      "{ ... on",
      "\"\"\"",
      "@@@@",
      "type",
      "extend",
      "{ a: b: c }",
      "fragment",
      "directive @",
      "schema { query }",
      "{ f(a: [[[[",
      "\xFF\xFE{",
      "{ a # comment without end",
  };
  for (const auto& input : inputs) {
    auto parsed = Parse(Source{"g", input});
    EXPECT_FALSE(parsed.ok()) << input;
  }
}

TEST(ParserTest, TreeShapeAndLocations) {
  auto parsed = Parse(Source{"shape",
                             "query Q($v: [Int!] = [1]) {\n"
                             "  x: f(a: $v) @include(if: true) { ...F }\n"
                             "}\n"
                             "fragment F on T { g }\n"});
  // The assertion stops the test before a failed result is dereferenced. The references and
  // pointers taken below point into the document, so parsed must outlive them.
  ASSERT_TRUE(parsed.ok());
  const ast::Document& doc = **parsed;
  ASSERT_EQ(doc.definitions().size(), 2u);
  ASSERT_EQ(doc.operations().size(), 1u);
  const ast::OperationDefinition& op = *doc.operations()[0];
  EXPECT_EQ(op.name.value, "Q");
  EXPECT_EQ(op.operation, ast::OperationType::kQuery);
  ASSERT_EQ(op.variables.size(), 1u);
  const ast::VariableDefinition& v = op.variables[0];
  EXPECT_EQ(v.variable.value, "v");
  // The variable's location starts at the "$" in column 9, while name_loc starts at the name after
  // it. The value holds the name without the "$".
  EXPECT_EQ(v.variable.loc.column, 9u);
  EXPECT_EQ(v.name_loc.column, 10u);
  // Type wrappers nest from the outside in: [Int!] is a list whose element is non-null, and
  // NamedType reaches through both to Int.
  EXPECT_EQ(v.type->kind, ast::Type::Kind::kList);
  EXPECT_EQ(v.type->of_type->kind, ast::Type::Kind::kNonNull);
  EXPECT_EQ(v.type->NamedType().value, "Int");
  ASSERT_NE(v.default_value, nullptr);
  EXPECT_EQ(v.default_value->kind, ast::ValueKind::kList);
  // A number is kept as its source text, not as a converted value.
  EXPECT_EQ(v.default_value->items[0]->text, "1");

  ASSERT_EQ(op.selection_set->selections.size(), 1u);
  const auto* field = op.selection_set->selections[0]->As<ast::Field>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->alias.value, "x");
  EXPECT_EQ(field->name.value, "f");
  // The response name is the alias when the field has one.
  EXPECT_EQ(field->response_name(), "x");
  EXPECT_EQ(field->loc.line, 2u);
  EXPECT_EQ(field->loc.column, 3u);
  // start and end are offsets into the source body, with end just past the last character. The
  // range runs from the alias through the closing brace of the field's own selection set.
  EXPECT_EQ(doc.source().body.substr(field->loc.start, field->loc.end - field->loc.start),
            "x: f(a: $v) @include(if: true) { ...F }");
  ASSERT_NE(field->FindArgument("a"), nullptr);
  EXPECT_EQ(field->FindArgument("a")->value->kind, ast::ValueKind::kVariable);
  EXPECT_EQ(field->FindArgument("a")->value->text, "v");
  ASSERT_EQ(field->directives.size(), 1u);
  EXPECT_EQ(field->directives[0].name.value, "include");
  EXPECT_TRUE(field->directives[0].FindArgument("if")->value->boolean);
  const auto* spread = field->selection_set->selections[0]->As<ast::FragmentSpread>();
  ASSERT_NE(spread, nullptr);
  EXPECT_EQ(spread->name.value, "F");

  const ast::FragmentDefinition* fragment = doc.FindFragment("F");
  ASSERT_NE(fragment, nullptr);
  EXPECT_EQ(fragment->type_condition->name.value, "T");
  EXPECT_EQ(fragment->loc.line, 4u);
  // Looking up an unknown fragment gives null, so callers must check the result before using it.
  EXPECT_EQ(doc.FindFragment("G"), nullptr);
}

TEST(ParserTest, ErrorsNameTheirSource) {
  auto parsed = Parse(Source{"schema.graphqls", "type A {\n  f: \n}"});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.errors()[0].ToString(), "schema.graphqls:3:1: Syntax Error: Expected Name, found \"}\".");
}

}  // namespace
}  // namespace platform::graphql
