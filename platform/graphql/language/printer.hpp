#pragma once
// GraphQL text from syntax trees, in the canonical layout (two-space indentation, one selection a line).
#include <string>

#include "platform/graphql/language/ast.hpp"

namespace platform::graphql {

[[nodiscard]] std::string Print(const ast::Document& document);
[[nodiscard]] std::string Print(const ast::Value& value);
[[nodiscard]] std::string Print(const ast::Type& type);
[[nodiscard]] std::string Print(const ast::SelectionSet& selection_set);

// A string literal with the escapes the canonical form uses.
[[nodiscard]] std::string PrintString(std::string_view text);
// A block string literal; falls back to the escaped forms the block syntax needs.
[[nodiscard]] std::string PrintBlockString(std::string_view text);

}  // namespace platform::graphql
