/*
 * Checks that two directories with one prefix differ and that a filled one is removed with its
 * object.
 */
#include "platform/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace platform::testing {
namespace {

TEST(TempDir, EachIsNewAndGoesWithWhatItHolds) {
  std::filesystem::path kept;
  {
    TempDir a("kuv-tempdir-test-");
    TempDir b("kuv-tempdir-test-");
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().filename().string().rfind("kuv-tempdir-test-", 0), 0u);
    std::filesystem::create_directory(a.path() / "sub");
    std::ofstream(a.File("sub/file")) << "x";
    // Copied out because the object is gone when the check below runs.
    kept = a.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace platform::testing
