#include "kuv_agent/log.hpp"

#include <gtest/gtest.h>

#include "kuv_agent/testing/captured_log.hpp"

namespace kuv_agent {
namespace {

TEST(Log, MasksRegisteredSecretsWhereverTheyStand) {
  RegisterSecret("tok-1234567");
  RegisterSecret("tok-1234567-and-more");  // holds the shorter one: masked whole
  RegisterSecret("short");                 // too short to tell from ordinary words
  testing::CapturedLog log;
  Log("a tok-1234567-and-more b tok-1234567tok-1234567 short");
  EXPECT_EQ(log.Get(), std::vector<std::string>{"a [redacted] b [redacted][redacted] short"});
}

}  // namespace
}  // namespace kuv_agent
