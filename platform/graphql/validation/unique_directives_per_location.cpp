// UniqueDirectivesPerLocation: a directive that is not repeatable stands at most once on a node.
#include <unordered_map>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Each node's list is checked by itself and nothing is kept between nodes, so a field and its
// parent may both carry @skip.
class UniqueDirectivesPerLocation : public Rule {
 public:
  using Rule::Rule;
  void EnterOperation(const ast::OperationDefinition& node) override { Check(node.directives); }
  void EnterFragment(const ast::FragmentDefinition& node) override { Check(node.directives); }
  bool EnterVariableDefinition(const ast::VariableDefinition& node) override {
    Check(node.directives);
    return true;
  }
  void EnterField(const ast::Field& node) override { Check(node.directives); }
  void EnterFragmentSpread(const ast::FragmentSpread& node) override { Check(node.directives); }
  void EnterInlineFragment(const ast::InlineFragment& node) override { Check(node.directives); }

 private:
  void Check(std::span<const ast::Directive> directives) {
    if (directives.size() < 2) return;
    std::unordered_map<std::string_view, const ast::Directive*> seen;
    for (const auto& directive : directives) {
      const DirectiveDefinition* definition = schema().FindDirective(directive.name.value);
      // An unknown directive has no definition to consult and is left to KnownDirectives.
      // Repeatable ones never enter the map.
      if (definition == nullptr || definition->repeatable) continue;
      // The map keeps the first use, since emplace leaves an existing entry alone. Three uses of
      // @skip thus give two errors, first with second and first with third, unlike
      // UniqueArgumentNames, which reports a whole group in one error.
      auto [it, inserted] = seen.emplace(directive.name.value, &directive);
      if (!inserted) {
        Report("The directive \"@" + std::string(directive.name.value) +
                   "\" can only be used once at this location.",
               {At(it->second->loc), At(directive.loc)});
      }
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewUniqueDirectivesPerLocation(ValidationContext& context) {
  return std::make_unique<UniqueDirectivesPerLocation>(context);
}

}  // namespace platform::graphql::validation
