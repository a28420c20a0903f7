// NoUnusedFragments: every fragment is reached from some operation.
#include <unordered_set>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Collects the names of fragments reachable from the operations, then reports each definition
// whose name is not among them. Fragments that only spread each other are therefore reported too,
// since no operation leads to them. It runs on leaving the document, with to_visit as the worklist
// of selection sets.
class NoUnusedFragments : public Rule {
 public:
  using Rule::Rule;
  void LeaveDocument(const ast::Document& document) override {
    // One walk from all operations at once, so shared fragments are followed once.
    std::unordered_set<std::string_view> used;
    std::vector<const ast::SelectionSet*> to_visit;
    for (const auto* operation : document.operations()) {
      if (operation->selection_set != nullptr) to_visit.push_back(operation->selection_set);
    }
    while (!to_visit.empty() && context().Spend()) {
      const ast::SelectionSet* set = to_visit.back();
      to_visit.pop_back();
      for (const auto* spread : context().GetFragmentSpreads(*set)) {
        // Marking a name at its first spread queues each fragment at most once, so the walk ends
        // even on a fragment cycle.
        if (!used.insert(spread->name.value).second) continue;
        const auto* fragment = context().GetFragment(spread->name.value);
        if (fragment != nullptr && fragment->selection_set != nullptr)
          to_visit.push_back(fragment->selection_set);
      }
    }
    // After an abort the walk may be incomplete, and fragments it had not reached would be
    // reported as unused.
    if (context().aborted()) return;
    for (const auto* definition : document.definitions()) {
      const auto* fragment = definition->As<ast::FragmentDefinition>();
      if (fragment != nullptr && !used.contains(fragment->name.value))
        Report("Fragment " + Quote(fragment->name.value) + " is never used.", {At(fragment->loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewNoUnusedFragments(ValidationContext& context) {
  return std::make_unique<NoUnusedFragments>(context);
}

}  // namespace platform::graphql::validation
