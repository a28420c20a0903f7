#pragma once
// Choosing the operation of a request.
#include <string_view>

#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

// The operation named operation_name, or the only one when the name is empty. Errors: "Must provide an
// operation.", "Must provide operation name if query contains multiple operations.", "Unknown operation named
// \"x\"." (none has a location).
[[nodiscard]] Outcome<const ast::OperationDefinition*> SelectOperation(const ast::Document& document,
                                                                       std::string_view operation_name);

}  // namespace platform::graphql
