#include "platform/graphql/validation/validate.hpp"

namespace platform::graphql {

std::vector<GraphQLError> Validate(const Schema&, const ast::Document&) { return {}; }
std::span<const std::string_view> ValidationRuleNames() { return {}; }
std::vector<GraphQLError> ValidateWithRules(const Schema&, const ast::Document&, std::span<const std::string_view>) {
  return {};
}

}  // namespace platform::graphql
