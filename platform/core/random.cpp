/*
 * Fills buffers from getrandom, looping because one call may deliver fewer bytes than asked;
 * RandomBytes sizes a string first and fills it in place.
 */
#include "platform/core/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace platform {

void FillRandom(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      // A signal before any byte arrived is no failure: the same request is repeated.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string RandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  FillRandom(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace platform
