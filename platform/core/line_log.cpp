/*
 * Builds the whole line in memory, local-time prefix first, and hands it over in a single call;
 * the standard-error and fatal forms both end up in LogLineTo.
 */
#include "platform/core/line_log.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/core/fd_write.hpp"

namespace platform {

void LogLine(std::string_view message) { LogLineTo(STDERR_FILENO, message); }

void LogLineTo(int fd, std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char prefix[32];
  std::size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(prefix, n);
  line.append(message);
  // The prefix keeps line non-empty even for an empty message, so back() is valid here.
  if (line.back() != '\n') line.push_back('\n');
  // One write so concurrent lines never interleave.
  WriteAll(fd, line);
}

void FatalLine(std::string_view message) {
  LogLine(message);
  std::exit(1);
}

}  // namespace platform
