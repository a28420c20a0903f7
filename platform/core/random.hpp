#pragma once
// Bytes from the operating system's random source, for keys, salts and unguessable identifiers.
#include <cstddef>
#include <string>

namespace platform {

// Fills data with size random bytes. Throws std::system_error when the source fails.
void FillRandom(void* data, std::size_t size);

[[nodiscard]] std::string RandomBytes(std::size_t size);

}  // namespace platform
