/*
 * Checks the lenient reading of input objects at two levels. The readers are first run alone over
 * one object holding values of many kinds; then the builders are checked for when they give a
 * record at all, and for what lands in its members. The tests share no state, so they can run in
 * any order.
 */
#include "mcp/tools/inputs.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "mcp/tools/operations.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::ValueObject;

// Every key goes through all three readers, so a row pins what the matching reader takes and what
// the other two make of the same value.
TEST(Readers, TakeTextsAndLeaveEverythingElse) {
  // The list mixes kinds on purpose: 2 is not converted to text, and "4" is not lifted out of its
  // nested list.
  const ValueObject o{{"text", Value::String("a")},
                      {"empty", Value::String("")},
                      {"number", Value::JsonNumber("5")},
                      {"null", Value::Null()},
                      {"flag", Value::Boolean(true)},
                      {"list", Value::List({Value::String("1"), Value::Int(2), Value::Null(),
                                            Value::String("3"), Value::List({Value::String("4")})})},
                      {"object", Value::Object({{"x", Value::String("y")}})}};
  // A key with the expected results of getString, parseStringPtr and parseStringSlice, in that
  // order.
  struct Case {
    std::string key;
    std::string text;
    std::optional<std::string> optional;
    std::vector<std::string> list;
  };
  // The "empty" row separates an engaged "" from none, and "missing" is not in the object, so it
  // covers the null pointer from Find.
  const Case cases[] = {
      {"text", "a", "a", {}},           {"empty", "", "", {}},
      {"number", "", std::nullopt, {}}, {"null", "", std::nullopt, {}},
      {"flag", "", std::nullopt, {}},   {"list", "", std::nullopt, {"1", "3"}},
      {"object", "", std::nullopt, {}}, {"missing", "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getString(o, c.key), c.text) << c.key;
    EXPECT_EQ(parseStringPtr(o, c.key), c.optional) << c.key;
    EXPECT_EQ(parseStringSlice(o, c.key), c.list) << c.key;
  }
}

TEST(Builders, GiveNothingForAValueThatIsNoObject) {
  // The builders return different optional types; reducing each to has_value() lets one table hold
  // them. A new builder has to be added here by hand to be covered.
  const std::vector<std::function<bool(const Value*)>> builders = {
      [](const Value* v) { return parseNewUser(v).has_value(); },
      [](const Value* v) { return parseUpdateUserInput(v).has_value(); },
      [](const Value* v) { return parseNewNote(v).has_value(); },
      [](const Value* v) { return parseUpdateNoteInput(v).has_value(); },
      [](const Value* v) { return parseNewRole(v).has_value(); },
      [](const Value* v) { return parseUpdateRoleInput(v).has_value(); },
      [](const Value* v) { return parseNewPermission(v).has_value(); },
      [](const Value* v) { return parseUpdatePermissionInput(v).has_value(); },
      [](const Value* v) { return parseNewService(v).has_value(); },
      [](const Value* v) { return parseUpdateServiceInput(v).has_value(); },
      [](const Value* v) { return parseNewTask(v).has_value(); },
      [](const Value* v) { return parseUpdateTaskInput(v).has_value(); },
      [](const Value* v) { return parseNewTaskStatus(v).has_value(); },
      [](const Value* v) { return parseUpdateTaskStatusInput(v).has_value(); },
      [](const Value* v) { return parseNewMessage(v).has_value(); },
      [](const Value* v) { return parseUpdateMessageInput(v).has_value(); },
  };
  // The text "{}" shows that a string is not parsed as JSON. The empty object is the one value
  // here that must give a record.
  const Value null = Value::Null(), text = Value::String("{}"), list = Value::List(), empty = Value::Object();
  for (std::size_t i = 0; i < builders.size(); ++i) {
    // The index printed on failure is the builder's position in the table, counted from zero.
    EXPECT_FALSE(builders[i](nullptr)) << i;
    EXPECT_FALSE(builders[i](&null)) << i;
    EXPECT_FALSE(builders[i](&text)) << i;
    EXPECT_FALSE(builders[i](&list)) << i;
    EXPECT_TRUE(builders[i](&empty)) << i;
  }
}

// The same object feeds a creating and an updating builder, so one value can be seen landing in a
// plain text member and in an optional one.
TEST(Builders, FillEveryMemberByItsRule) {
  // "unknown" matches no field and is ignored, because parseInput goes through the record's fields
  // and not the object's keys.
  const Value input = Value::Object({{"name", Value::String("n")},
                                     {"description", Value::String("")},
                                     {"createdById", Value::JsonNumber("7")},
                                     {"participants", Value::List({Value::String("1"), Value::Int(2)})},
                                     {"unknown", Value::String("x")}});
  auto service = parseNewService(&input);
  // ASSERT ends the test here when there is no record, before the lines below dereference the
  // optional.
  ASSERT_TRUE(service);
  EXPECT_EQ(service->name, "n");
  EXPECT_EQ(service->description, "");
  // The number 7 is no text: the plain member becomes "" here, while the optional one in the
  // update below becomes none.
  EXPECT_EQ(service->created_by_id, "");
  EXPECT_EQ(service->participants, std::vector<std::string>{"1"});
  auto update = parseUpdateServiceInput(&input);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->name, "n");
  EXPECT_EQ(update->description, "");
  EXPECT_EQ(update->created_by_id, std::nullopt);

  // Holds a null, a number and an enum where texts could stand, and leaves out the status
  // entirely.
  const Value task = Value::Object({{"title", Value::String("t")},
                                    {"content", Value::Null()},
                                    {"createdById", Value::String("3")},
                                    {"assigneeId", Value::String("")},
                                    {"dueDate", Value::Int(1)},
                                    {"priority", Value::Enum("HIGH")}});
  auto created = parseNewTask(&task);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->title, "t");
  EXPECT_EQ(created->content, "");
  EXPECT_EQ(created->created_by_id, "3");
  EXPECT_EQ(created->assignee_id, "");
  EXPECT_EQ(created->status_id, std::nullopt);
  EXPECT_EQ(created->due_date, std::nullopt);
  // An enum value is not a string kind, so HIGH is dropped: "" in this record, none in the update.
  EXPECT_EQ(created->priority, "");
  auto changed = parseUpdateTaskInput(&task);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->title, "t");
  EXPECT_EQ(changed->content, std::nullopt);
  EXPECT_EQ(changed->created_by_id, "3");
  EXPECT_EQ(changed->assignee_id, "");
  EXPECT_EQ(changed->priority, std::nullopt);

  // A single text under "receivers" must leave the list empty.
  const Value message = Value::Object({{"content", Value::String("hi")}, {"receivers", Value::String("1")}});
  auto sent = parseNewMessage(&message);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->content, "hi");
  EXPECT_TRUE(sent->receivers.empty());
  // The message object has neither email nor roles, yet a user record still results, with both
  // members empty.
  auto user = parseNewUser(&message);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->email, "");
  EXPECT_TRUE(user->roles.empty());
}

}  // namespace
}  // namespace mcp::tools
