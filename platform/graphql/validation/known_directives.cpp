// KnownDirectives: every directive is defined by the schema and allowed where it stands.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Reports a directive that the schema does not define, or one whose definition does not allow the
// location where it stands. The location is tested only once a definition is found, so a directive
// gets at most one error here.
class KnownDirectives : public Rule {
 public:
  using Rule::Rule;
  void EnterDirective(const ast::Directive& directive, DirectiveLocation location) override {
    // The quotes are part of the name: skip becomes "@skip", quotes included, in both messages.
    const std::string name = "\"@" + std::string(directive.name.value) + "\"";
    const DirectiveDefinition* definition = info().directive();
    if (definition == nullptr) {
      Report("Unknown directive " + name + ".", {At(directive.loc)});
    } else if (!definition->HasLocation(location)) {
      Report(
          "Directive " + name + " may not be used on " + std::string(DirectiveLocationName(location)) + ".",
          {At(directive.loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewKnownDirectives(ValidationContext& context) {
  return std::make_unique<KnownDirectives>(context);
}

}  // namespace platform::graphql::validation
