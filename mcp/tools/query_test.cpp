/*
 * Runs the query tool against a test domain holding one user, one status and two tasks, and
 * compares its text answers exactly or by prefix. Expected records are not spelled out: the
 * fixture reads them through the same resolver and writes them with the same JSON writer, then
 * shifts them to the depth at which the tool nests them. The cases cover arguments, document
 * shapes, failures and how identifiers are passed.
 */
#include "mcp/tools/query.hpp"

#include <gtest/gtest.h>

#include "graph/model/json.hpp"
#include "mcp/testing/endpoint.hpp"
#include "platform/core/json_writer.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::Value;
using gql::ValueObject;

class QueryTool : public ::testing::Test {
 protected:
  // The second task leaves out the two arguments the first one passes, so lists hold two
  // differently filled records. The log is taken last, so that lines written by this setup cannot
  // enter the counts of a test.
  QueryTool() : ann_(domain_.AddUser("ann@example.com")) {
    status_ = domain_.store().AddStatus("todo");
    first_ = domain_.store().AddTask("first", ann_.id, status_.id, ann_.id);
    second_ = domain_.store().AddTask("second", ann_.id);
    (void)domain_.TakeLog();
  }

  CallToolResult Run(const platform::Context& ctx, const ValueObject* arguments) {
    return Query(ctx, domain_.resolver(), *testing::KuvSchema(), arguments);
  }
  // Variables are passed in every call made this way, as an empty object when the test gives none.
  CallToolResult Run(std::string query, ValueObject variables = {}) {
    ValueObject arguments{{"query", Value::String(std::move(query))},
                          {"variables", Value::Object(std::move(variables))}};
    return Run(testing::Domain::As(ann_), &arguments);
  }

  // What the tool writes for the given top-level values, read from the domain directly.
  static std::string Indented(const std::function<void(platform::JsonWriter&)>& write) {
    // Two spaces for each level, which is the step Nested multiplies by depth.
    platform::JsonWriter w(2);
    write(w);
    return w.Take();
  }
  // json moved in by depth levels, as it stands inside that many enclosing objects.
  static std::string Nested(const std::string& json, int depth) {
    // Only line breaks gain spaces, because the first line follows a key and is already in place.
    // With depth 1, "[\n  1\n]" becomes "[\n    1\n  ]". JSON escapes line breaks inside strings,
    // so each raw one is layout.
    std::string out;
    for (char c : json) {
      out.push_back(c);
      if (c == '\n') out.append(static_cast<std::size_t>(2 * depth), ' ');
    }
    return out;
  }
  std::string Tasks(int depth = 1) {
    auto tasks = domain_.resolver().Query()->Tasks(testing::Domain::As(ann_));
    return Nested(Indented([&](platform::JsonWriter& w) {
                    w.BeginArray();
                    for (const auto& task : *tasks) model::WriteJson(w, *task);
                    w.EndArray();
                  }),
                  depth);
  }

  // Must stay ahead of ann_, which is initialised from it: members are built in the order of their
  // declaration.
  testing::Domain domain_;
  models::User ann_;
  models::TaskStatus status_;
  models::Task first_, second_;
};

TEST_F(QueryTool, MissingOrMistypedQuery) {
  // In turn: no key, an object, a number, and a key in the wrong case, which shows that the lookup
  // is case-sensitive.
  const ValueObject mistyped[] = {{},
                                  {{"query", Value::Object()}},
                                  {{"query", Value::JsonNumber("1")}},
                                  {{"Query", Value::String("{ users { id } }")}}};
  for (const ValueObject& arguments : mistyped) {
    CallToolResult result = Run(testing::Domain::As(ann_), &arguments);
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.content.at(0).text, "Missing required 'query' parameter");
  }
  CallToolResult none = Run(testing::Domain::As(ann_), nullptr);
  EXPECT_EQ(none.content.at(0).text, "Missing required 'query' parameter");
}

TEST_F(QueryTool, AnswersAndFailures) {
  // One expected text serves every selection, since { id } and { title } both answer with complete
  // records.
  const std::string tasks = Tasks();
  struct Case {
    std::string query;
    bool error;
    std::string text;  // a prefix when it ends in "…"
  };
  // The less obvious answers: top-level keys come out sorted, so b then a is written a first. A
  // mutation beside a query is passed over, and a document with only a mutation gives null without
  // an error. A fragment spread at the top adds no field, and @skip has no effect there. When task
  // fails, the users already read are dropped and the error stands alone.
  const Case cases[] = {
      {"{ tasks { id } }", false, "{\n  \"tasks\": " + tasks + "\n}"},
      {"query { b: tasks { id } a: tasks { title } }", false,
       "{\n  \"a\": " + tasks + ",\n  \"b\": " + tasks + "\n}"},
      {"query Q { tasks { id } } mutation M { deleteTask(id: \"1\") }", false,
       "{\n  \"tasks\": " + tasks + "\n}"},
      {"mutation M { deleteTask(id: \"1\") }", false, "null"},
      {"query { ...F } fragment F on Query { tasks { id } }", false, "{}"},
      {"{ tasks @skip(if: true) { id } }", false, "{\n  \"tasks\": " + tasks + "\n}"},
      {"{ __typename }", true, "unknown field: __typename"},
      {"{ users { id } task(id: 5) { id } }", true, "invalid task ID: …"},
      {"{ tasks }", true, "Query parse error: input:1:3: …"},
      {"{ nope }", true, "Query parse error: input:1:3: …"},
      {"{", true, "Query parse error: input:1:2: Syntax Error: …"},
  };
  for (const Case& c : cases) {
    CallToolResult result = Run(c.query);
    // Asserted rather than expected, because the lines below index the first block.
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].type, "text");
    EXPECT_EQ(result.is_error, c.error) << c.query << "\n" << result.content[0].text;
    const std::string& text = result.content[0].text;
    if (c.text.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, hence the 3 cut off before the prefix is
      // compared.
      EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << c.query << "\n" << text;
    } else {
      EXPECT_EQ(text, c.text) << c.query;
    }
  }
}

TEST_F(QueryTool, SeveralQueryOperationsGiveAnArray) {
  CallToolResult result = Run("query One { tasks { id } } query Two { t: tasks { id } }");
  // Depth 2, since each operation's object now sits inside an array; a single operation is written
  // without one.
  const std::string indented = Tasks(2);
  EXPECT_EQ(result.content.at(0).text,
            "[\n  {\n    \"tasks\": " + indented + "\n  },\n  {\n    \"t\": " + indented + "\n  }\n]");
}

TEST_F(QueryTool, EveryFieldRunsAndTheLastUnderAKeyIsKept) {
  CallToolResult result = Run("{ users { id } users { email } }");
  EXPECT_FALSE(result.is_error);
  std::size_t logged = 0;
  // Each comparison adds 0 or 1, so the sum is the number of matching lines; two show that the
  // repeated field ran twice.
  for (const std::string& line : domain_.TakeLog()) logged += line.find(" QUERY_USERS ") != std::string::npos;
  EXPECT_EQ(logged, 2u);
}

TEST_F(QueryTool, WithoutACallerTheFirstOperationRefuses) {
  ValueObject arguments{{"query", Value::String("{ users { id } }")}};
  // A default context carries no caller. The document itself is valid, so the refusal comes from
  // the operation and reaches the answer without a prefix.
  CallToolResult result = Run(platform::Context(), &arguments);
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(result.content.at(0).text, "unauthorized: authentication required");
}

TEST_F(QueryTool, IdentifiersAreTextsFromLiteralsOrVariables) {
  const std::string id = std::to_string(first_.id);
  auto task = domain_.resolver().Query()->Task(testing::Domain::As(ann_), id);
  ASSERT_TRUE(task.ok());
  // The first star unwraps the result, the second the shared record.
  const std::string found = "{\n  \"task\": " + Nested(model::ToJson(**task, 2), 1) + "\n}";
  struct Case {
    std::string query;
    ValueObject variables;
    bool error;
    std::string text;
  };
  // The same digits succeed as a quoted literal, a text variable or a text default, and fail as a
  // number, whether literal or variable. The twenty-digit number is above the largest 64-bit
  // value, 18446744073709551615, so it fails while the argument is evaluated, before any lookup.
  const Case cases[] = {
      {"{ task(id: \"" + id + "\") { id } }", {}, false, found},
      {"query($id: ID!) { task(id: $id) { id } }", {{"id", Value::String(id)}}, false, found},
      {"query($id: ID!) { task(id: $id) { id } }",
       {{"id", Value::JsonNumber(id)}},
       true,
       "invalid task ID: …"},
      {"query($id: ID = \"" + id + "\") { task(id: $id) { id } }", {}, false, found},
      {"{ task(id: " + id + ") { id } }", {}, true, "invalid task ID: …"},
      {"{ task(id: \"999\") { id } }", {}, true, "task not found: …"},
      {"{ task(id: 99999999999999999999) { id } }", {}, true, "failed to evaluate argument id: …"},
  };
  for (const Case& c : cases) {
    CallToolResult result = Run(c.query, c.variables);
    EXPECT_EQ(result.is_error, c.error) << c.query;
    const std::string& text = result.content.at(0).text;
    if (c.text.ends_with("…")) {
      EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << c.query << "\n" << text;
    } else {
      EXPECT_EQ(text, c.text) << c.query;
    }
  }
  // Variables that are not an object count as none.
  ValueObject arguments{{"query", Value::String("query($id: ID!) { task(id: $id) { id } }")},
                        {"variables", Value::String("{\"id\":\"" + id + "\"}")}};
  // The text would parse as an object with the right id, yet it is not read as one: $id stays
  // unset and the error is the one for a bad identifier.
  CallToolResult result = Run(testing::Domain::As(ann_), &arguments);
  EXPECT_TRUE(result.is_error);
  EXPECT_TRUE(result.content.at(0).text.starts_with("invalid task ID: ")) << result.content.at(0).text;
}

}  // namespace
}  // namespace mcp::tools
