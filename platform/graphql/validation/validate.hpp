#pragma once
// Validation of executable documents against a schema: the standard rules, each reporting its errors as data
// in the reference wording, plus the few relaxations this runtime keeps (see rules.hpp).
#include <span>
#include <string_view>
#include <vector>

#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

class Schema;

// All rules; empty when the document is valid. A type-system definition in the document is an error. After
// 100 errors validation stops with one more error saying so.
[[nodiscard]] std::vector<GraphQLError> Validate(const Schema& schema, const ast::Document& document);

// The rule names, in the order Validate runs them ("ExecutableDefinitions", "UniqueOperationNames", ...).
[[nodiscard]] std::span<const std::string_view> ValidationRuleNames();

// Only the named rules (each must be one of ValidationRuleNames), so a rule can be checked on its own.
[[nodiscard]] std::vector<GraphQLError> ValidateWithRules(const Schema& schema, const ast::Document& document,
                                                          std::span<const std::string_view> rule_names);

}  // namespace platform::graphql
