// KnownArgumentNames: every argument is defined by its field or directive.
#include "platform/graphql/language/suggest.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Checks arguments against the definition of the directive or field they belong to, with
// suggestions drawn from the defined names. A directive's arguments are checked together on
// entering the directive, a field's one by one in EnterArgument. The two hooks share
// directive_depth_, which keeps EnterArgument from treating a directive's argument as one of the
// surrounding field.
std::vector<std::string_view> ArgumentNames(const std::vector<InputValue>& arguments) {
  std::vector<std::string_view> names;
  for (const auto& argument : arguments) names.push_back(argument.name);
  return names;
}

class KnownArgumentNames : public Rule {
 public:
  using Rule::Rule;
  void EnterDirective(const ast::Directive& directive, DirectiveLocation) override {
    // Raised before the early return below, because LeaveDirective lowers it for unknown
    // directives too and the count must stay balanced.
    ++directive_depth_;
    const DirectiveDefinition* definition = info().directive();
    // Without a definition there is no argument list to compare with; KnownDirectives reports the
    // directive itself.
    if (definition == nullptr) return;
    for (const auto& argument : directive.arguments) {
      if (definition->FindArgument(argument.name.value) != nullptr) continue;
      Report("Unknown argument " + Quote(argument.name.value) + " on directive \"@" +
                 std::string(directive.name.value) + "\"." +
                 DidYouMean(SuggestionList(argument.name.value, ArgumentNames(definition->arguments))),
             {At(argument.loc)});
    }
  }
  void LeaveDirective(const ast::Directive&, DirectiveLocation) override { --directive_depth_; }
  void EnterArgument(const ast::Argument& argument) override {
    if (directive_depth_ > 0 || info().argument() != nullptr) return;
    const Field* field = info().field_def();
    const Type* parent = info().parent_type();
    // No message for an argument of an unresolved field: neither the names to suggest nor the
    // "Parent.field" label could be built.
    if (field == nullptr || parent == nullptr) return;
    Report("Unknown argument " + Quote(argument.name.value) + " on field " +
               Quote(std::string(parent->name) + "." + std::string(field->name)) + "." +
               DidYouMean(SuggestionList(argument.name.value, ArgumentNames(field->arguments))),
           {At(argument.loc)});
  }

 private:
  int directive_depth_ = 0;
};

}  // namespace

std::unique_ptr<Rule> NewKnownArgumentNames(ValidationContext& context) {
  return std::make_unique<KnownArgumentNames>(context);
}

}  // namespace platform::graphql::validation
