// NoUndefinedVariables: every variable used by an operation, also inside the fragments it spreads, is
// defined by that operation.
#include <unordered_set>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class NoUndefinedVariables : public Rule {
 public:
  using Rule::Rule;
  void LeaveOperation(const ast::OperationDefinition& operation) override {
    std::unordered_set<std::string_view> defined;
    for (const auto& definition : operation.variables) defined.insert(definition.variable.value);
    for (const auto& usage : context().GetRecursiveVariableUsages(operation)) {
      if (defined.contains(usage.node->text)) continue;
      std::string message = "Variable \"$" + std::string(usage.node->text) + "\" is not defined";
      if (operation.name.present()) message += " by operation " + Quote(operation.name.value);
      Report(message + ".", {At(usage.node->loc), At(operation.loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewNoUndefinedVariables(ValidationContext& context) {
  return std::make_unique<NoUndefinedVariables>(context);
}

}  // namespace platform::graphql::validation
