// KnownTypeNames: every type named in variable definitions and type conditions exists in the schema.
#include "platform/graphql/language/suggest.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Takes the named type out of each variable type and type condition and looks it up in the schema,
// reporting a missing one with similar names as suggestions. The three hooks only pick the name;
// Check does the lookup and the report.
class KnownTypeNames : public Rule {
 public:
  using Rule::Rule;
  bool EnterVariableDefinition(const ast::VariableDefinition& definition) override {
    Check(definition.type->NamedType());
    return true;
  }
  void EnterFragment(const ast::FragmentDefinition& fragment) override {
    if (fragment.type_condition != nullptr) Check(fragment.type_condition->NamedType());
  }
  void EnterInlineFragment(const ast::InlineFragment& fragment) override {
    // An inline fragment may leave out its type condition, and then there is no name to look up.
    if (fragment.type_condition != nullptr) Check(fragment.type_condition->NamedType());
  }

 private:
  void Check(const ast::Name& name) {
    if (schema().FindType(name.value) != nullptr) return;
    // The list of all type names is built only after a failed lookup, so known names cost one
    // lookup each.
    std::vector<std::string_view> names;
    for (const auto* type : schema().types()) names.push_back(type->name);
    Report("Unknown type " + Quote(name.value) + "." + DidYouMean(SuggestionList(name.value, names)),
           {At(name.loc)});
  }
};

}  // namespace

std::unique_ptr<Rule> NewKnownTypeNames(ValidationContext& context) {
  return std::make_unique<KnownTypeNames>(context);
}

}  // namespace platform::graphql::validation
