/*
 * Checks how results are built, read and passed up the call chain. Sum and Checked run the two
 * forms of KUV_TRY and count in ran the steps they got past, so a test sees both what came back
 * and where the function left.
 */
#include "platform/core/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Result, ValueAndErrorForms) {
  Result<int> ok = 7;
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 7);

  Result<int> bad = Error("record not found").Wrap("task not found");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "task not found: record not found");

  Result<void> done = Ok();
  EXPECT_TRUE(done.ok());
  Result<void> failed = Error("x");
  EXPECT_EQ(failed.error().message, "x");
}

// The equality lets the tests compare whole error lists at once.
struct Problem {
  std::string text;
  friend bool operator==(const Problem&, const Problem&) = default;
};
using Problems = std::vector<Problem>;

TEST(Result, AListOfErrorsIsBuiltFromOneOrMany) {
  // A lone Problem takes the single-error constructor, which wraps it in a list of one.
  Result<int, Problems> one = Problem{"a"};
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.errors(), (Problems{{"a"}}));

  Result<int, Problems> many = Problems{{"a"}, {"b"}};
  EXPECT_EQ(many.errors(), (Problems{{"a"}, {"b"}}));
}

// Each step either passes its failure up or goes on with its value; `ran` shows how far it got.
Result<std::unique_ptr<int>> Owned(bool fail) {
  if (fail) return Error("no value");
  return std::make_unique<int>(5);
}

Result<int> Sum(bool fail_first, bool fail_second, int& ran) {
  KUV_TRY(auto owned, Owned(fail_first));  // move-only: the value is moved out, not copied
  ++ran;
  // The checking form drops the value, so on success the second pointer is freed here; on failure
  // ran stays at 1.
  KUV_TRY(Owned(fail_second));
  ++ran;
  return *owned + 1;
}

Result<int, Problems> Checked(Result<int, Problems> in, int& ran) {
  // Moving in hands its error list on to the caller without a copy.
  KUV_TRY(int v, std::move(in));
  ++ran;
  return v * 2;
}

TEST(Result, TryPassesTheErrorUpUnchangedOrGoesOnWithTheValue) {
  struct Case {
    bool fail_first, fail_second;
    int ran;
    const char* error;  // nullptr: succeeds with 6
  };
  for (const Case& c : std::vector<Case>{
           {false, false, 2, nullptr}, {true, false, 0, "no value"}, {false, true, 1, "no value"}}) {
    int ran = 0;
    Result<int> r = Sum(c.fail_first, c.fail_second, ran);
    EXPECT_EQ(ran, c.ran);
    if (c.error == nullptr) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, 6);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, c.error);
    }
  }

  int ran = 0;
  // The 4 converts to a success, doubles to 8 and takes ran to 1. The failing call below leaves
  // before its increment, so ran is still 1 at the end.
  EXPECT_EQ(*Checked(4, ran), 8);
  Result<int, Problems> failed = Checked(Problems{{"a"}, {"b"}}, ran);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.errors(), (Problems{{"a"}, {"b"}}));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace platform
