#include "platform/graphql/input_value/members.hpp"

#include <gtest/gtest.h>

#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql {
namespace {

struct Record {
  std::string name;
  bool flag = false;
};

// Whether the JSON text reads into a record, and what the record then holds.
std::string Read(std::string_view json) {
  const Value value = ReadJson(json, {.keep_repeated_members = true}).value();
  Record r{"unset", false};
  if (!ReadRecord(value, {Member("name", r.name, ReadText), Member("flag", r.flag, ReadFlag)}))
    return "fails";
  return r.name + (r.flag ? " true" : " false");
}

TEST(Members, RecordsByTheMemberRule) {
  struct Case {
    std::string_view json;
    std::string_view record;
  };
  const Case cases[] = {
      {R"({"name":"a","flag":true})", "a true"},
      {R"({"NAME":"a","Flag":true,"other":[1]})", "a true"},
      {R"({"name":"a","Name":"b","name":"c"})", "c false"},
      {R"({"name":"c","NAME":"a"})", "a false"},
      {R"({"name":null,"flag":null})", "unset false"},
      {R"({})", "unset false"},
      {R"(null)", "unset false"},
      {R"({"names":"a","nam":"b"})", "unset false"},
      {R"({"name":5})", "fails"},
      {R"({"flag":"true"})", "fails"},
      {R"({"flag":1})", "fails"},
      // The first member of the wrong type fails the record, although a later one would fit.
      {R"({"name":5,"name":"a"})", "fails"},
      {R"([{"name":"a"}])", "fails"},
      {R"("name")", "fails"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.json), c.record) << c.json;
}

}  // namespace
}  // namespace platform::graphql
