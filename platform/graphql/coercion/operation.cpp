/*
 * Picks the operation of a document to run, by name when one is given and otherwise the only one
 * present, and reports which of three ways the choice failed.
 */
#include "platform/graphql/coercion/operation.hpp"

namespace platform::graphql {

Outcome<const ast::OperationDefinition*> SelectOperation(const ast::Document& document,
                                                         std::string_view operation_name) {
  const ast::OperationDefinition* chosen = nullptr;
  for (const auto* operation : document.operations()) {
    if (operation_name.empty()) {
      if (chosen != nullptr)
        return GraphQLError("Must provide operation name if query contains multiple operations.");
      chosen = operation;
    } else if (operation->name.value == operation_name) {
      // The scan goes on after a match, so of two equal names the later is returned.
      chosen = operation;
    }
  }
  if (chosen != nullptr) return chosen;
  if (!operation_name.empty())
    return GraphQLError("Unknown operation named \"" + std::string(operation_name) + "\".");
  return GraphQLError("Must provide an operation.");
}

}  // namespace platform::graphql
