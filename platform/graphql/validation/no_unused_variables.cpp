// NoUnusedVariables: every variable an operation defines is used by it or by a fragment it spreads.
#include <unordered_set>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Sets the variables an operation defines against the usages found in it and in the fragments it
// spreads, and reports the definitions left over. The used set is built anew for each operation,
// so a variable used only by another operation still counts as unused here.
class NoUnusedVariables : public Rule {
 public:
  using Rule::Rule;
  void LeaveOperation(const ast::OperationDefinition& operation) override {
    // With nothing defined nothing can be unused, so the usages need not be gathered.
    if (operation.variables.empty()) return;
    std::unordered_set<std::string_view> used;
    for (const auto& usage : context().GetRecursiveVariableUsages(operation)) used.insert(usage.node->text);
    for (const auto& definition : operation.variables) {
      if (used.contains(definition.variable.value)) continue;
      std::string message = "Variable \"$" + std::string(definition.variable.value) + "\" is never used";
      if (operation.name.present()) message += " in operation " + Quote(operation.name.value);
      Report(message + ".", {At(definition.loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewNoUnusedVariables(ValidationContext& context) {
  return std::make_unique<NoUnusedVariables>(context);
}

}  // namespace platform::graphql::validation
