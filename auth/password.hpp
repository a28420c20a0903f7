#pragma once
// bcrypt password hashes: version 2a, cost 10, salt from the operating system's random source.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace auth {

inline constexpr std::size_t kMaxPasswordBytes = 72;

// Refuses a password over 72 bytes ("bcrypt: password length exceeds 72 bytes") and one holding
// a NUL byte, which the hashing would otherwise cut short.
[[nodiscard]] platform::Result<std::string> HashPassword(std::string_view password);

// True when hash is a well-formed 60-character $2a$, $2b$ or $2y$ hash of the password's first 72
// bytes. Any other stored text, including hashes of other schemes, never matches.
[[nodiscard]] bool CheckPassword(std::string_view password, std::string_view hash);

}  // namespace auth
