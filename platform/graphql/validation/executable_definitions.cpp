// ExecutableDefinitions: a document sent for execution holds only operations and fragments.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Checks the document's definition list directly, because Walker enters only operations and
// fragments and would pass over the definitions reported here.
class ExecutableDefinitions : public Rule {
 public:
  using Rule::Rule;
  void EnterDocument(const ast::Document& document) override {
    for (const auto* definition : document.definitions()) {
      if (definition->executable()) continue;
      // Kept without quotes for a definition that is neither a type nor a directive; a type named
      // User is reported as The "User" definition.
      std::string name = "schema";
      if (const auto* type = definition->As<ast::TypeDefinition>()) name = Quote(type->name.value);
      if (const auto* directive = definition->As<ast::DirectiveDefinition>())
        name = Quote(directive->name.value);
      Report("The " + name + " definition is not executable.", {At(definition->loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewExecutableDefinitions(ValidationContext& context) {
  return std::make_unique<ExecutableDefinitions>(context);
}

}  // namespace platform::graphql::validation
