// UniqueFragmentNames: no two fragments share a name.
#include <unordered_map>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class UniqueFragmentNames : public Rule {
 public:
  using Rule::Rule;
  // Each repeat is paired with the first definition, because emplace does not overwrite: three
  // fragments F give two errors.
  void EnterFragment(const ast::FragmentDefinition& fragment) override {
    auto [it, inserted] = known_.emplace(fragment.name.value, fragment.name.loc);
    if (!inserted) {
      Report("There can be only one fragment named " + Quote(fragment.name.value) + ".",
             {At(it->second), At(fragment.name.loc)});
    }
  }

 private:
  // Lives as long as the rule, so names are compared across the whole document. The keys are views
  // into text that must outlive them.
  std::unordered_map<std::string_view, ast::Location> known_;
};

}  // namespace

std::unique_ptr<Rule> NewUniqueFragmentNames(ValidationContext& context) {
  return std::make_unique<UniqueFragmentNames>(context);
}

}  // namespace platform::graphql::validation
