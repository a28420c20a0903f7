// The runtime's schema loader and validation on kuv's own schema: the types it declares, and what it must
// accept and refuse, the relaxations included.
#include <gtest/gtest.h>

#include "graph/generated.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/validation/testing/check.hpp"
#include "platform/graphql/validation/testing/documents.hpp"

namespace graph {
namespace {

using namespace platform::graphql;
using namespace platform::graphql::validation;

// Pins the loaded schema by names, counts, order and printed types, so a change to the schema has
// to be matched here. An ASSERT stops the test before a null pointer or a short list is used; an
// EXPECT records the failure and goes on.
TEST(SchemaRuntimeTest, Loads) {
  const auto& schema = parsedSchema();
  ASSERT_NE(schema, nullptr);

  // Asserted on its own because the query type is bound to a reference below and read through it
  // many times.
  ASSERT_NE(schema->query_type(), nullptr);
  EXPECT_EQ(schema->query_type()->name, "Query");
  EXPECT_EQ(schema->mutation_type()->name, "Mutation");
  EXPECT_EQ(schema->subscription_type()->name, "Subscription");
  const Type& query = *schema->query_type();
  // The schema's own fields take 0 to 15, then __schema sits at 16 and __type at 17, which makes
  // 18. The count is asserted since the lines below index up to 17. A field added to Query shifts
  // these numbers.
  ASSERT_EQ(query.fields.size(), 18u);
  EXPECT_EQ(query.fields[0].name, "users");
  // The printed type carries both levels of nullability: the inner mark is for the items, the
  // outer one for the list itself.
  EXPECT_EQ(query.fields[0].type.ToString(), "[User!]!");
  EXPECT_EQ(query.fields[16].name, "__schema");
  EXPECT_EQ(query.fields[16].type.ToString(), "__Schema!");
  EXPECT_TRUE(query.fields[16].introspection);
  EXPECT_EQ(query.fields[17].name, "__type");
  EXPECT_EQ(query.fields[17].arguments.at(0).type.ToString(), "String!");
  // Index 15 is the last field before the introspection pair, so this and the check on 16 fix
  // where the flag changes.
  EXPECT_FALSE(query.fields[15].introspection);
  EXPECT_EQ(schema->mutation_type()->fields.size(), 25u);
  EXPECT_EQ(schema->subscription_type()->fields.size(), 4u);
  // The introspection fields belong to the query root, so looking one up by name on Mutation must
  // give null.
  EXPECT_EQ(schema->FindType("Mutation")->FindField("__schema"), nullptr);

  // Both lists are filled in the order of types(), so the comparison of objects below checks order
  // as well as membership.
  std::vector<std::string> objects, inputs;
  for (const Type* type : schema->types()) {
    // Without this skip the introspection object types, such as __Schema, would land among the
    // schema's own objects.
    if (type->built_in) continue;
    if (type->kind == TypeKind::kObject) objects.emplace_back(type->name);
    if (type->kind == TypeKind::kInputObject) inputs.emplace_back(type->name);
  }
  // The three root types are plain objects here and are listed with the others. Moving a type
  // within the schema fails this check even when nothing else changes.
  EXPECT_EQ(objects,
            (std::vector<std::string>{"User", "Note", "Role", "Permission", "AuthPayload", "Service", "Task",
                                      "TaskStatus", "Message", "Query", "Mutation", "Subscription"}));
  // Input objects are checked by number alone, so a renamed one passes here, while an added or
  // removed one does not.
  EXPECT_EQ(inputs.size(), 16u);
  // The built-in types come ahead of the schema's own, with Int first.
  EXPECT_EQ(schema->types()[0]->name, "Int");
  EXPECT_TRUE(schema->types()[0]->built_in);

  const Field* login = schema->mutation_type()->FindField("login");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->arguments.size(), 2u);
  // Two pointers are compared, not two names: the field's type must resolve to the very Type
  // object that the lookup by name returns.
  EXPECT_EQ(login->type.named(), schema->FindType("AuthPayload"));
  // The same field name has different nullability on each side: the update input may leave the
  // list out or send null, while a Message must return a list. In both, the items can't be null.
  EXPECT_EQ(schema->FindType("UpdateMessageInput")->FindInputField("receivers")->type.ToString(), "[ID!]");
  EXPECT_EQ(schema->FindType("Message")->FindField("receivers")->type.ToString(), "[ID!]!");
  // A type without a description must hold no value, which is distinct from holding an empty text.
  EXPECT_FALSE(schema->FindType("User")->description.has_value());
}

// What the server's own schema must accept and refuse, the relaxations included.
TEST(SchemaRuntimeTest, Validates) {
  const auto& schema = parsedSchema();
  ASSERT_NE(schema, nullptr);
  // Each request is built once and kept in a local declared before the table, so the strings
  // outlive the rows that use them.
  const std::string kuv_spreads[] = {OnTasks(kSlowMutualSpreads1), OnTasks(kSlowMutualSpreads2),
                                     OnTasks(kSlowMutualSpreads3)};
  // A row gives a document and the errors it must produce, an empty list meaning it is accepted.
  // Errors start with line and column, counted from 1: in "{ createTask" the name begins at 1:3.
  // Accepted forms include one subscription field under two aliases, an ID written as 5 or "5",
  // and a single "1" where a list of IDs is expected. Two different subscription fields are
  // refused, with the error placed on the second, at 1:35. A missing input field is reported at
  // the opening brace of its object, 1:30.
  const Row rows[] = {
      {"", kIntrospectionQuery, {}},
      {"", "subscription { a: taskCreated { id } b: taskCreated { id } }", {}},
      {"", "subscription { taskCreated @skip(if: true) { id } }", {}},
      {"", "{ users { id } users { email roles { name } } }", {}},
      {"", "{ task(id: 5) { id } t: task(id: \"5\") { title } }", {}},
      {"", "query Q($id: ID!) { task(id: $id) { id status { code } } }", {}},
      {"", "mutation { createMessage(input: {content: \"hi\", receivers: \"1\"}) { id } }", {}},
      {"SingleFieldSubscriptions",
       "subscription { taskCreated { id } messageAdded { id } }",
       {"1:35: Anonymous Subscription must select only one top level field."}},
      {"SingleFieldSubscriptions",
       "subscription { __typename }",
       {"1:16: Anonymous Subscription must not select an introspection top level field."}},
      {"FieldsOnCorrectType",
       "{ createTask(input: {}) { id } }",
       {"1:3: Cannot query field \"createTask\" on type \"Query\"."}},
      {"ValuesOfCorrectType",
       "mutation { createTask(input: {title: \"t\", content: \"c\", createdById: \"1\"}) { id } }",
       {"1:30: Field \"NewTask.priority\" of required type \"String!\" was not provided."}},
      {"ScalarLeafs",
       "{ tasks }",
       {"1:3: Field \"tasks\" of type \"[Task!]!\" must have a selection of subfields. Did you mean \"tasks "
        "{ ... "
        "}\"?"}},
      // A fragment reaching itself through fields, and fragments spreading each other below aliased
      // fields: the request bodies that took seconds of the server's time.
      {"",
       kKuvSpreadThroughFields,
       {"1:58: Cannot spread fragment \"A\" within itself.",
        "1:80: Cannot spread fragment \"A\" within itself."}},
      {"OverlappingFieldsCanBeMerged",
       kuv_spreads[0],
       {"1:11,1:19: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional.",
        "3:118,3:130,3:146,3:154,3:154,3:176,4:22,4:34,4:58,4:50,4:58,4:50: Fields \"Task\" conflict because "
        "subfields \"arked\" conflict because subfields \"x\" conflict because \"name\" and \"nickname\" are "
        "different fields and subfields \"x\" conflict because \"nicknameam\" and \"name\" are different "
        "fields and subfields \"x\" conflict because \"nicknameam\" and \"nickname\" are different fields "
        "and subfields \"x\" conflict because \"nickname\" and \"name\" are different fields. Use different "
        "aliases on the fields to fetch both if this was intentional.",
        "3:146,3:154: Fields \"x\" conflict because \"name\" and \"nicknameam\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional.",
        "3:146,3:176: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional.",
        "3:154,3:176: Fields \"x\" conflict because \"nicknameam\" and \"nickname\" are different fields. "
        "Use different aliases on the fields to fetch both if this was intentional.",
        "4:50,4:58: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional."}},
      {"OverlappingFieldsCanBeMerged",
       kuv_spreads[1],
       {"3:47,3:133: Fields \"on\" conflict because \"on\" and \"oDgon\" are different fields. Use different "
        "aliases on the fields to fetch both if this was intentional.",
        "3:50,3:58: Fields \"Task\" conflict because \"on\" and \"Task\" are different fields. Use different "
        "aliases on the fields to fetch both if this was intentional.",
        "3:50,3:86: Fields \"Task\" conflict because \"on\" and \"Task\" are different fields. Use different "
        "aliases on the fields to fetch both if this was intentional.",
        "3:133,3:28: Fields \"on\" conflict because \"oDgon\" and \"on\" are different fields. Use different "
        "aliases on the fields to fetch both if this was intentional.",
        "3:50,3:31: Fields \"Task\" conflict because \"on\" and \"Task\" are different fields. Use different "
        "aliases on the fields to fetch both if this was intentional.",
        "3:86,3:133,3:50,3:31,3:28,3:31: Fields \"Task\" conflict because subfields \"on\" conflict because "
        "\"oDgon\" and \"on\" are different fields and subfields \"Task\" conflict because \"on\" and "
        "\"Task\" are different fields. Use different aliases on the fields to fetch both if this was "
        "intentional."}},
      {"OverlappingFieldsCanBeMerged",
       kuv_spreads[2],
       {"1:11,1:19: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional.",
        "2:68,2:76: Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional.",
        "3:16,3:56,3:69,3:69,3:44,2:55,2:68,2:76: Fields \"Task\" conflict because subfields \"arked\" "
        "conflict because subfields \"x\" conflict because \"fragment\" and \"name\" are different fields "
        "and subfields \"x\" conflict because \"fragment\" and \"nickname\" are different fields. Use "
        "different aliases on the fields to fetch both if this was intentional.",
        "3:56,3:69,3:69,2:55,2:68,2:76: Fields \"arked\" conflict because subfields \"x\" conflict because "
        "\"fragment\" and \"name\" are different fields and subfields \"x\" conflict because \"fragment\" "
        "and \"nickname\" are different fields. Use different aliases on the fields to fetch both if this "
        "was intentional."}},
  };
  // The rows share one schema and are checked in turn, so a new case needs only a new row.
  for (const auto& row : rows) Check(*schema, row);
  // The refused __typename document again, this time passed straight to Validate with no rule
  // named, to see what a plain caller gets.
  auto subscription = ParseOrFail("subscription { __typename }");
  // The whole list is compared, so a second error for the same document would fail the test just
  // as a missing one would.
  EXPECT_EQ(Lines(Validate(*schema, *subscription)),
            std::vector<std::string>{
                "1:16: Anonymous Subscription must not select an introspection top level field."});
}

}  // namespace
}  // namespace graph
