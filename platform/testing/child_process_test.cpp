/*
 * Runs small system programs and forked lambdas through ChildProcess and checks their output, exit
 * statuses and clean-up.
 */
#include "platform/testing/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/testing/temp_dir.hpp"

namespace platform::testing {
namespace {

TEST(ChildProcess, RunsTheProgramInItsDirectoryWithTheAddedEnvironment) {
  TempDir dir;
  // The program reports its directory with symbolic links resolved, so the expected path is
  // resolved as well.
  const std::string where = std::filesystem::canonical(dir.path()).string();
  {
    ChildProcess env("/usr/bin/env", where, {{"KUV_CHILD_TEST", "a b"}}, "env-");
    ASSERT_EQ(env.WaitForExit(), 0) << env.Stderr();
    // The newlines on both sides make this match a whole line, so the value has kept its space and
    // nothing was added.
    EXPECT_NE(env.Stdout().find("\nKUV_CHILD_TEST=a b\n"), std::string::npos) << env.Stdout();
    EXPECT_EQ(ReadFile(dir.File("env-stdout")), env.Stdout());
  }
  ChildProcess pwd("/bin/pwd", where, {});
  ASSERT_EQ(pwd.WaitForExit(), 0);
  EXPECT_EQ(pwd.Stdout(), where + "\n");
}

TEST(ChildProcess, ExitStatusOfAProgramThatCannotStartOfABodyAndOfASignal) {
  TempDir dir;
  ChildProcess missing((dir.File("no-such-program")).c_str(), dir.path(), {});
  EXPECT_EQ(missing.WaitForExit(), 127);

  ChildProcess three([] { return 3; });
  EXPECT_EQ(three.WaitForExit(), 3);
  ChildProcess throws([]() -> int { throw std::runtime_error("no"); });
  EXPECT_EQ(throws.WaitForExit(), 1);

  // pause returns only after a signal handler has run; SIGTERM has none here and ends the process.
  // The wait that times out with -1 does not use the child up: a later one still gets its status.
  ChildProcess waits([] {
    pause();
    return 0;
  });
  EXPECT_EQ(waits.WaitForExit(std::chrono::milliseconds(50)), -1);  // still running
  waits.Signal(SIGTERM);
  EXPECT_EQ(waits.WaitForExit(), 128 + SIGTERM);
}

TEST(ChildProcess, OneStillRunningIsKilledWithTheObject) {
  pid_t pid = -1;
  {
    ChildProcess waits([] {
      pause();
      return 0;
    });
    pid = waits.pid();
    ASSERT_EQ(::kill(pid, 0), 0);
  }
  // Signal 0 only asks whether the process exists. A zombie would still count as existing, so
  // ESRCH proves that the destructor also waited for it.
  EXPECT_EQ(::kill(pid, 0), -1);  // reaped, not left a zombie
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace platform::testing
