#pragma once
// The value of a block string from its raw lines: common indentation (after the first line) and leading
// and trailing blank lines removed, lines joined by line feeds.
#include <string>
#include <vector>

namespace platform::graphql {

[[nodiscard]] std::string BlockStringValue(const std::vector<std::string>& raw_lines);

}  // namespace platform::graphql
