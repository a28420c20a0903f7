#pragma once
// The diagnostic line logger: standard error, "YYYY/MM/DD HH:MM:SS " in local time, one write a line.
#include <string_view>

namespace platform {

void LogLine(std::string_view message);
// The same line, with the same prefix, on another file descriptor (the store's warnings go to stdout).
void LogLineTo(int fd, std::string_view message);
// Logs the line and ends the process with status 1.
[[noreturn]] void FatalLine(std::string_view message);

}  // namespace platform
