#pragma once
// Unpadded base64url (RFC 4648 section 5), the segment encoding of compact tokens.
#include <optional>
#include <string>
#include <string_view>

namespace auth {

[[nodiscard]] std::string Base64UrlEncode(std::string_view bytes);
// Refuses padding, characters outside the alphabet and impossible lengths.
[[nodiscard]] std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace auth
