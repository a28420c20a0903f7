#include "platform/core/result.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
