// KnownFragmentNames: every spread names a fragment defined in the document.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class KnownFragmentNames : public Rule {
 public:
  using Rule::Rule;
  void EnterFragmentSpread(const ast::FragmentSpread& spread) override {
    if (context().GetFragment(spread.name.value) == nullptr)
      Report("Unknown fragment " + Quote(spread.name.value) + ".", {At(spread.name.loc)});
  }
};

}  // namespace

std::unique_ptr<Rule> NewKnownFragmentNames(ValidationContext& context) {
  return std::make_unique<KnownFragmentNames>(context);
}

}  // namespace platform::graphql::validation
