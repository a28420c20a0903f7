/*
 * Tests RequestRunner::Prepare against FakeSchema, without executing anything. One table gives an
 * expected failure for the steps of preparation, one test reads the fields of a successful result,
 * and the last follows the document cache by comparing document pointers and key order.
 */
#include "platform/graphql/transport/request_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/transport/testing/fake_schema.hpp"

namespace platform::graphql {
namespace {

using ::testing::ElementsAre;
using Kind = RequestFailure::Kind;

// An empty argument means the client did not send that part: variables then stays unset, which
// differs from an empty object.
RawParams Params(std::string query, std::string operation_name = "", std::string variables = "",
                 std::string extensions = "") {
  RawParams params{std::move(query), std::move(operation_name), std::nullopt, {}};
  if (!variables.empty()) params.variables = ReadJson(variables).value();
  if (!extensions.empty()) params.extensions = ReadJson(extensions).value().object();
  return params;
}

// Stands in for a transport's rule; returning text refuses the operation, and that text becomes
// the error message.
std::optional<std::string> NoMutations(const ast::OperationDefinition& operation) {
  if (operation.operation == ast::OperationType::kMutation) return "no mutations here";
  return std::nullopt;
}

TEST(RequestRunner, FailuresBeforeExecution) {
  // Without a document cache each case is parsed afresh. Persisted queries are on for the last
  // case and have no effect on the others, which carry no extension.
  RequestRunner runner(std::make_shared<testing::FakeSchema>(),
                       RunnerSettings{nullptr, std::make_shared<PersistedQueryCache>(100), false});
  struct Case {
    RawParams params;
    Kind kind;
    std::string message;  // of the first error
    std::string code;
  };
  // Balanced braces nested 600 deep: preparation must report a document error for them.
  const std::string deep = std::string(600, '{') + std::string(600, '}');
  // The empty text appears twice: without an extension it reaches the parser and fails as a
  // document, while with an unknown hash it stops earlier as a request error.
  const Case cases[] = {
      {Params("{ hello("), Kind::kDocument, "Syntax Error: Expected Name, found <EOF>.", ""},
      {Params(""), Kind::kDocument, "Syntax Error: Unexpected <EOF>.", ""},
      {Params(deep), Kind::kDocument, "", ""},
      {Params("{ nope }"), Kind::kDocument, "Cannot query field \"nope\" on type \"Query\".", ""},
      {Params("{ hello } { fail }"), Kind::kDocument,
       "This anonymous operation must be the only defined operation.", ""},
      {Params("query A { hello } query B { fail }"), Kind::kRequest,
       "Must provide operation name if query contains multiple operations.", ""},
      {Params("query A { hello }", "B"), Kind::kRequest, "Unknown operation named \"B\".", ""},
      {Params("query($n: String!) { hello(name: $n) }"), Kind::kRequest,
       "Variable \"$n\" of required type \"String!\" was not provided.", ""},
      {Params("query($n: String) { hello(name: $n) }", "", R"({"n":[1]})"), Kind::kRequest, "", ""},
      {Params("mutation { bump }"), Kind::kRefused, "no mutations here", ""},
      {Params("", "", "", R"({"persistedQuery":{"version":1,"sha256Hash":"00"}})"), Kind::kRequest,
       "PersistedQueryNotFound", "PERSISTED_QUERY_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    // Cuts the label to 60 characters, as the nested case is 1200 long.
    SCOPED_TRACE(c.params.query.substr(0, 60));
    Prepared prepared = runner.Prepare(c.params, NoMutations);
    ASSERT_TRUE(prepared.failure.has_value());
    EXPECT_EQ(prepared.operation, nullptr);
    EXPECT_EQ(prepared.failure->kind, c.kind);
    ASSERT_FALSE(prepared.failure->errors.empty());
    // An empty message in the table leaves the wording unchecked, while the kind and code are
    // still compared.
    if (!c.message.empty()) {
      EXPECT_EQ(prepared.failure->errors[0].message, c.message);
    }
    EXPECT_EQ(prepared.failure->code, c.code);
  }
}

TEST(RequestRunner, PreparedOperation) {
  auto schema = std::make_shared<testing::FakeSchema>();
  RequestRunner runner(schema, RunnerSettings{nullptr, nullptr, true});
  // With two operations in the document, the name B decides which one is chosen, and only B
  // declares the variable n.
  Prepared prepared = runner.Prepare(
      Params("query A { hello } query B($n: String) { hello(name: $n) }", "B", R"({"n":"x"})"));
  ASSERT_FALSE(prepared.failure.has_value());
  const OperationContext& op = *prepared.operation;
  EXPECT_EQ(op.operation_name, "B");
  EXPECT_EQ(op.operation->name.value, "B");
  EXPECT_EQ(op.variables, (ValueObject{{"n", Value::String("x")}}));
  EXPECT_FALSE(op.disable_introspection);
  EXPECT_EQ(op.raw_query, "query A { hello } query B($n: String) { hello(name: $n) }");
  // Compares pointers: the context must carry the very schema object that FakeSchema returns.
  EXPECT_EQ(op.schema, schema->GetSchema());
}

TEST(RequestRunner, DocumentCacheHitsMissesAndOrder) {
  auto documents = std::make_shared<DocumentCache>(2);
  RequestRunner runner(std::make_shared<testing::FakeSchema>(), RunnerSettings{documents, nullptr, false});
  auto document = [&](const std::string& query) {
    Prepared prepared = runner.Prepare(Params(query));
    EXPECT_FALSE(prepared.failure.has_value()) << query;
    // Gives null after a failure, so the test records it without reading through a null operation.
    return prepared.operation ? prepared.operation->document : nullptr;
  };
  auto a = document("{ hello }");
  auto b = document("{ fail }");
  // The hit also moves "{ hello }" to the front, which leaves "{ fail }" as the next to be
  // evicted.
  EXPECT_EQ(document("{ hello }"), a);  // a hit gives the same document, not a new parse
  EXPECT_THAT(documents->Keys(), ElementsAre("{ hello }", "{ fail }"));
  document("{ whoami }");  // evicts the least recently used: "{ fail }"
  EXPECT_THAT(documents->Keys(), ElementsAre("{ whoami }", "{ hello }"));
  // b still owns the evicted document, so the new one cannot reuse its address and the comparison
  // is reliable. Storing it evicts "{ hello }".
  EXPECT_NE(document("{ fail }"), b);  // a miss parses again
  // A document that fails validation is not stored, so the two keys stay as the previous call left
  // them.
  EXPECT_FALSE(runner.Prepare(Params("{ nope }")).operation);
  EXPECT_THAT(documents->Keys(), ElementsAre("{ fail }", "{ whoami }"));
}

}  // namespace
}  // namespace platform::graphql
