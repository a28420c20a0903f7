#include "platform/core/fd_write.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace platform {
namespace {

// What a pipe's reader gets of bytes written to it; sizes beyond the pipe's buffer take several writes.
std::string ThroughPipe(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::string read;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      read.append(buffer, static_cast<size_t>(n));
  });
  WriteAll(fds[1], bytes);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  return read;
}

TEST(FdWrite, WritesEveryByte) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_EQ(ThroughPipe(bytes), bytes) << size;
  }
}

TEST(FdWrite, GivesUpOnAFailingDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  WriteAll(fds[1], "line\n");  // EBADF: returns instead of trying for ever
  int no_reader[2];
  ASSERT_EQ(::pipe(no_reader), 0);
  ::close(no_reader[0]);
  std::signal(SIGPIPE, SIG_IGN);
  WriteAll(no_reader[1], "line\n");  // EPIPE
  ::close(no_reader[1]);
  ::close(fds[0]);
}

}  // namespace
}  // namespace platform
