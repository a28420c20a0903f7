// ProvidedRequiredArguments: every non-null argument without a default is given.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Looks up the field or directive definition on leaving a node and reports each required argument
// whose name is absent from the node. One node can give several errors, and an unknown field or
// directive gives none. Only the name is matched, so an argument written as an explicit null
// counts as given.
bool Given(std::span<const ast::Argument> arguments, std::string_view name) {
  for (const auto& argument : arguments) {
    if (argument.name.value == name) return true;
  }
  return false;
}

class ProvidedRequiredArguments : public Rule {
 public:
  using Rule::Rule;
  // Running on leave puts this rule's errors for nested fields ahead of the error for the field
  // around them.
  void LeaveField(const ast::Field& field) override {
    const Field* definition = info().field_def();
    if (definition == nullptr) return;
    for (const auto& argument : definition->arguments) {
      if (!argument.required() || Given(field.arguments, argument.name)) continue;
      Report("Field " + Quote(definition->name) + " argument " + Quote(argument.name) + " of type " +
                 Quote(argument.type.ToString()) + " is required, but it was not provided.",
             {At(field.loc)});
    }
  }
  // The location parameter is unused, since the same arguments are required wherever the directive
  // stands.
  void LeaveDirective(const ast::Directive& directive, DirectiveLocation) override {
    const DirectiveDefinition* definition = info().directive();
    if (definition == nullptr) return;
    for (const auto& argument : definition->arguments) {
      if (!argument.required() || Given(directive.arguments, argument.name)) continue;
      Report("Directive \"@" + std::string(definition->name) + "\" argument " + Quote(argument.name) +
                 " of type " + Quote(argument.type.ToString()) + " is required, but it was not provided.",
             {At(directive.loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewProvidedRequiredArguments(ValidationContext& context) {
  return std::make_unique<ProvidedRequiredArguments>(context);
}

}  // namespace platform::graphql::validation
