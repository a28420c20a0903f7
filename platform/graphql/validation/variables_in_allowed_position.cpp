// VariablesInAllowedPosition: a variable's type fits every position it is used in (a nullable variable may
// stand for a non-null argument only when one side has a default). A nullable variable as the field of a
// @oneOf input object is ValuesOfCorrectType's error.
#include <unordered_map>

#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class VariablesInAllowedPosition : public Rule {
 public:
  using Rule::Rule;
  void LeaveOperation(const ast::OperationDefinition& operation) override {
    std::unordered_map<std::string_view, const ast::VariableDefinition*> definitions;
    for (const auto& definition : operation.variables)
      definitions.emplace(definition.variable.value, &definition);
    for (const auto& usage : context().GetRecursiveVariableUsages(operation)) {
      auto it = definitions.find(usage.node->text);
      if (it == definitions.end() || usage.type.empty()) continue;
      const ast::VariableDefinition& definition = *it->second;
      const TypeRef variable_type = schema().Resolve(*definition.type);
      if (variable_type.named() == nullptr) continue;
      const std::string name = "\"$" + std::string(usage.node->text) + "\"";
      if (!Allowed(variable_type, definition.default_value, usage)) {
        Report("Variable " + name + " of type " + Quote(Print(*definition.type)) +
                   " used in position expecting type " + Quote(usage.type.ToString()) + ".",
               {At(definition.loc), At(usage.node->loc)});
      }
    }
  }

 private:
  bool Allowed(TypeRef variable_type, const ast::Value* variable_default, const VariableUsage& usage) const {
    if (usage.type.IsNonNull() && !variable_type.IsNonNull()) {
      const bool non_null_default =
          variable_default != nullptr && variable_default->kind != ast::ValueKind::kNull;
      if (!non_null_default && !usage.has_default) return false;
      return schema().IsTypeSubTypeOf(variable_type, usage.type.OfType());
    }
    return schema().IsTypeSubTypeOf(variable_type, usage.type);
  }
};

}  // namespace

std::unique_ptr<Rule> NewVariablesInAllowedPosition(ValidationContext& context) {
  return std::make_unique<VariablesInAllowedPosition>(context);
}

}  // namespace platform::graphql::validation
