#pragma once
// Percent-decoding of request paths and query strings.
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// Decodes %XX escapes; with plus_as_space, '+' becomes a blank as in query strings.
// Null when an escape is malformed.
[[nodiscard]] std::optional<std::string> PercentDecode(std::string_view text, bool plus_as_space);

// The decoded first value of name in a raw query string ("a=1&b=2"); a pair that fails to decode is
// skipped, a name without '=' has the empty value.
[[nodiscard]] std::optional<std::string> QueryValue(std::string_view raw_query, std::string_view name);

}  // namespace platform::http
