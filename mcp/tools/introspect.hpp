#pragma once
// The introspect tool: the schema described as plain text, read straight from the schema object.
#include <string>
#include <string_view>

#include "mcp/tools/result.hpp"
#include "platform/core/context.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace mcp::tools {

// With a non-empty text under "typeName" the description of that type, else the overview of the
// schema. Never an error, not even for a type the schema lacks.
[[nodiscard]] CallToolResult Introspect(const platform::Context& ctx, const platform::graphql::Schema& schema,
                                        const platform::graphql::ValueObject* arguments);

[[nodiscard]] std::string introspectType(const platform::graphql::Schema& schema, std::string_view name);
[[nodiscard]] std::string introspectInputType(const platform::graphql::Type& type);
[[nodiscard]] std::string formatField(const platform::graphql::Field& field);
[[nodiscard]] std::string formatInputField(const platform::graphql::InputValue& field);
[[nodiscard]] std::string formatType(const platform::graphql::TypeRef& type);

}  // namespace mcp::tools
