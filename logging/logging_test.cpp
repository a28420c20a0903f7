#include "logging/logging.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "auth/context.hpp"

namespace logging {
namespace {

// 2024-05-01 12:34:56.789 in a zone two hours east of UTC.
platform::Time FixedTime() { return platform::Time::FromOffset(1714559696, 789000000, 7200); }

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(FixedTime);
    SetSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override {
    SetSink({});
    SetClock({});
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

  std::mutex mu_;
  std::vector<std::string> lines_;
};

platform::Context Caller(std::string email) {
  return auth::WithUser(platform::Context(), auth::UserContext{7, std::move(email), {}, {"task:update"}});
}

TEST_F(LoggingTest, WritesOneLineOfFourFields) {
  struct Case {
    std::function<void()> log;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[] { LogMutation(Caller("ada@example.com"), "CREATE", "TASK", "Fix login"); },
       "2024-05-01 12:34:56 ada@example.com CREATE_TASK Fix login\n"},
      {[] { LogQuery(Caller("ada@example.com"), "TASKSTATUSES", "all"); },
       "2024-05-01 12:34:56 ada@example.com QUERY_TASKSTATUSES all\n"},
      {[] { LogQuery(Caller("ada@example.com"), "TASK", "007"); },
       "2024-05-01 12:34:56 ada@example.com QUERY_TASK 007\n"},
      {[] { LogOperation(platform::Context(), "DELETE_NOTE", "3"); },
       "2024-05-01 12:34:56 anonymous DELETE_NOTE 3\n"},
      {[] { LogMutation(Caller(""), "CREATE", "MESSAGE", ""); }, "2024-05-01 12:34:56  CREATE_MESSAGE \n"},
  };
  for (const auto& c : cases) {
    lines_.clear();
    c.log();
    EXPECT_THAT(Lines(), ::testing::ElementsAre(c.line));
  }
}

TEST_F(LoggingTest, EscapesControlBytesSoNoFieldCanForgeALine) {
  struct Case {
    std::string detail;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"two\nlines", "two\\nlines"},
      {"x\n2024-05-01 12:34:56 root@example.com DELETE_USER 1",
       "x\\n2024-05-01 12:34:56 root@example.com DELETE_USER 1"},
      {"cr\rtab\tnul" + std::string(1, '\0') + "del\x7f", "cr\\x0dtab\\x09nul\\x00del\\x7f"},
      {"esc\x1b[2J", "esc\\x1b[2J"},
      {"blanks stay, as do \\ and caf\xc3\xa9", "blanks stay, as do \\ and caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    lines_.clear();
    LogMutation(Caller("ada@example.com"), "CREATE", "NOTE", c.detail);
    EXPECT_THAT(Lines(),
                ::testing::ElementsAre("2024-05-01 12:34:56 ada@example.com CREATE_NOTE " + c.logged + "\n"));
  }
  lines_.clear();
  LogQuery(Caller("evil\n@example.com"), "USERS", "all");
  EXPECT_THAT(Lines(), ::testing::ElementsAre("2024-05-01 12:34:56 evil\\n@example.com QUERY_USERS all\n"));
}

// The default writer: standard output, each line whole even when many threads log long lines at
// once into a pipe, which takes writes over its atomic size in parts.
TEST(LoggingStdout, ConcurrentLinesNeverMix) {
  SetClock(FixedTime);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_EQ(::dup2(fds[1], STDOUT_FILENO), STDOUT_FILENO);
  ::close(fds[1]);

  std::string output;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(n));
  });

  constexpr int kThreads = 8, kLines = 50;
  const std::string detail(20000, 'd');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &detail] {
      auto ctx = Caller("user" + std::to_string(t) + "@example.com");
      for (int i = 0; i < kLines; ++i) LogMutation(ctx, "CREATE", "NOTE", detail);
    });
  }
  for (auto& th : threads) th.join();
  ::dup2(saved, STDOUT_FILENO);  // the last write end closes: the reader sees the end
  ::close(saved);
  reader.join();
  ::close(fds[0]);
  SetClock({});

  std::istringstream in(output);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    EXPECT_THAT(line, ::testing::MatchesRegex("2024-05-01 12:34:56 user[0-7]@example.com CREATE_NOTE d+"));
    EXPECT_EQ(line.size(), 50 + detail.size());
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace logging
