#pragma once
// What the query and mutate tools need of the language: a query text loaded against a schema, its errors
// as text lines, and argument values evaluated without regard to their types.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {
class Schema;
}

namespace mcp::tools {

// Source name of loaded query texts.
inline constexpr std::string_view kLoadSourceName = "input";

// Parses text (source "input") and validates it with all rules. Variables are not looked at.
[[nodiscard]] platform::graphql::Outcome<std::shared_ptr<const platform::graphql::ast::Document>> LoadQuery(
    const platform::graphql::Schema& schema, std::string_view text);

// One "input:LINE:COL: message" line per error, each ended by a line feed. The path joined by "." and a
// blank come before the message when there is one; without a location the colon and blank follow "input"
// directly.
[[nodiscard]] std::string FormatLoadErrors(const std::vector<platform::graphql::GraphQLError>& errors);

// A literal as plain data: string and enum literals give String values, Int literals Int (which must fit in
// 64 bits), Float literals Float (which must be a finite double), lists and objects element by element. A
// variable gives its member of variables (the decoded JSON object, as it is), else the default of its
// definition in operation, else null. Fails with the conversion's message for a number out of range.
[[nodiscard]] platform::Result<platform::graphql::Value> EvaluateArgument(
    const platform::graphql::ast::Value& value, const platform::graphql::ast::OperationDefinition& operation,
    const platform::graphql::ValueObject& variables);

}  // namespace mcp::tools
