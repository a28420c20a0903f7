// VariablesAreInputTypes: a variable's type is a scalar, enum or input object type (in any wrappers).
#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class VariablesAreInputTypes : public Rule {
 public:
  using Rule::Rule;
  bool EnterVariableDefinition(const ast::VariableDefinition& definition) override {
    const Type* type = schema().FindType(definition.type->NamedType().value);
    if (type != nullptr && !type->IsInput()) {
      Report("Variable \"$" + std::string(definition.variable.value) + "\" cannot be non-input type " +
                 Quote(Print(*definition.type)) + ".",
             {At(definition.type->loc)});
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Rule> NewVariablesAreInputTypes(ValidationContext& context) {
  return std::make_unique<VariablesAreInputTypes>(context);
}

}  // namespace platform::graphql::validation
