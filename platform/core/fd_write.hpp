#pragma once
// Writing bytes to a file descriptor in full: what the log lines of every program go through.
#include <string_view>

namespace platform {

// Writes all of bytes, in one write where the kernel takes them so (a log line then never interleaves
// with another); a write that a signal interrupts is tried again, and any other failure drops the rest.
void WriteAll(int fd, std::string_view bytes);

}  // namespace platform
