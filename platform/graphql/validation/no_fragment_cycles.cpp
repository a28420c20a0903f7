// NoFragmentCycles: no fragment spreads itself, directly or through other fragments.
#include <unordered_map>
#include <unordered_set>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Walks fragment spreads depth first and reports each spread that leads back to a fragment still
// open on the current path. visited_ lasts across EnterFragment calls, so a fragment is expanded
// at most once per document, while path_ and path_index_ follow the walk in progress.
class NoFragmentCycles : public Rule {
 public:
  using Rule::Rule;
  void EnterFragment(const ast::FragmentDefinition& fragment) override { Detect(fragment); }

 private:
  struct Frame {
    const ast::FragmentDefinition* fragment;
    const std::vector<const ast::FragmentSpread*>* spreads;
    size_t next = 0;
  };

  // Depth first from one fragment, with an explicit stack: chains of fragments are as long as the text
  // allows.
  void Detect(const ast::FragmentDefinition& start) {
    std::vector<Frame> stack;
    auto enter = [&](const ast::FragmentDefinition& fragment) {
      // False means that no frame was pushed, so the caller must take its spread off path_ again.
      if (!visited_.insert(fragment.name.value).second || fragment.selection_set == nullptr) return false;
      const auto& spreads = context().GetFragmentSpreads(*fragment.selection_set);
      if (spreads.empty()) return false;
      // The position in path_ that this fragment's own spreads will take, hence where a cycle back
      // to it begins; 0 for the start.
      path_index_[fragment.name.value] = path_.size();
      stack.push_back({&fragment, &spreads});
      return true;
    };
    enter(start);
    while (!stack.empty() && context().Spend()) {
      Frame& top = stack.back();
      if (top.next == top.spreads->size()) {
        // The fragment is no longer open, so a later spread of it closes no cycle.
        path_index_.erase(top.fragment->name.value);
        stack.pop_back();
        if (!stack.empty()) path_.pop_back();  // the spread that led into the finished fragment
        continue;
      }
      // next moves on before enter runs, because enter may grow the stack and leave top dangling.
      const ast::FragmentSpread* spread = (*top.spreads)[top.next++];
      path_.push_back(spread);
      auto cycle = path_index_.find(spread->name.value);
      if (cycle == path_index_.end()) {
        const auto* fragment = context().GetFragment(spread->name.value);
        // Skips the pop below: the spread stays on path_ for as long as the frame it opened.
        if (fragment != nullptr && enter(*fragment)) continue;
      } else {
        ReportCycle(spread->name.value, cycle->second);
      }
      path_.pop_back();
    }
  }

  void ReportCycle(std::string_view name, size_t from) {
    std::string via;
    std::vector<SourceLocation> where;
    for (size_t i = from; i < path_.size(); ++i) {
      where.push_back(At(path_[i]->loc));
      // The last spread is the one that closes the cycle, already given by name, so it is left
      // out. If A spreads B and B spreads A, path_ holds B, A and via is "B"; if A spreads itself,
      // via stays empty.
      if (i + 1 < path_.size()) via += (via.empty() ? "" : ", ") + Quote(path_[i]->name.value);
    }
    Report("Cannot spread fragment " + Quote(name) + " within itself" +
               (via.empty() ? "." : " via " + via + "."),
           std::move(where));
  }

  std::unordered_set<std::string_view> visited_;
  std::vector<const ast::FragmentSpread*> path_;
  std::unordered_map<std::string_view, size_t> path_index_;
};

}  // namespace

std::unique_ptr<Rule> NewNoFragmentCycles(ValidationContext& context) {
  return std::make_unique<NoFragmentCycles>(context);
}

}  // namespace platform::graphql::validation
