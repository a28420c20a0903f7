// SingleFieldSubscriptions: a subscription selects exactly one root field, and not an introspection field.
// Fields are counted by name, not by response name: one field under two aliases passes here, and the
// executor refuses it with "must subscribe to exactly one stream".
#include <unordered_map>
#include <unordered_set>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// @skip(if: true) and @include(if: false) written as literals leave a selection out; a variable condition
// cannot be known here, so such a selection counts.
bool Excluded(std::span<const ast::Directive> directives) {
  for (const auto& directive : directives) {
    const bool skip = directive.name.value == "skip";
    if (!skip && directive.name.value != "include") continue;
    const ast::Argument* condition = directive.FindArgument("if");
    if (condition == nullptr || condition->value->kind != ast::ValueKind::kBoolean) continue;
    // The flag doubles as the value that excludes: skip with true gives true == true, include with
    // false gives false == false. Any other literal falls through to the next directive, so one
    // excluding directive is enough.
    if (condition->value->boolean == skip) return true;
  }
  return false;
}

// Flattens the root selections of a subscription through its fragments into groups of fields, then
// checks the groups for differing field names and for introspection fields.
class SingleFieldSubscriptions : public Rule {
 public:
  using Rule::Rule;
  void EnterOperation(const ast::OperationDefinition& operation) override {
    if (operation.operation != ast::OperationType::kSubscription || operation.selection_set == nullptr)
      return;
    const Type* root = schema().subscription_type();
    if (root == nullptr) return;

    // Root fields grouped by response name, in collection order.
    std::vector<std::pair<std::string_view, std::vector<const ast::Field*>>> groups;
    // Maps a response name to its position in groups; the vector keeps the order, which an
    // unordered map would lose.
    std::unordered_map<std::string_view, size_t> group_index;
    // Each named fragment is expanded at most once, which also ends the walk when fragments spread
    // each other in a cycle.
    std::unordered_set<std::string_view> visited_fragments;
    struct Frame {
      std::span<const ast::Selection* const> selections;
      size_t next = 0;
    };
    std::vector<Frame> stack{{operation.selection_set->selections}};
    // When Spend() returns false the walk stops early, and the checks below run on the fields
    // gathered so far.
    while (!stack.empty() && context().Spend()) {
      Frame& top = stack.back();
      if (top.next == top.selections.size()) {
        stack.pop_back();
        continue;
      }
      // The position advances before anything is pushed: push_back may reallocate the stack and
      // leave top dangling, and the frame must resume after this selection.
      const ast::Selection* selection = top.selections[top.next++];
      if (const auto* field = selection->As<ast::Field>()) {
        if (Excluded(field->directives)) continue;
        // The size of groups is the index a new group will get; for a known response name emplace
        // keeps the old index.
        auto [it, inserted] = group_index.emplace(field->response_name(), groups.size());
        if (inserted) groups.push_back({field->response_name(), {}});
        groups[it->second].second.push_back(field);
      } else if (const auto* spread = selection->As<ast::FragmentSpread>()) {
        // An excluded spread is not marked as visited, so a later spread of the same fragment
        // without the directive still counts.
        if (visited_fragments.contains(spread->name.value) || Excluded(spread->directives)) continue;
        visited_fragments.insert(spread->name.value);
        const auto* fragment = context().GetFragment(spread->name.value);
        if (fragment == nullptr || !ConditionMatches(fragment->type_condition, *root)) continue;
        stack.push_back({fragment->selection_set->selections});
      } else if (const auto* inline_fragment = selection->As<ast::InlineFragment>()) {
        if (Excluded(inline_fragment->directives) ||
            !ConditionMatches(inline_fragment->type_condition, *root))
          continue;
        stack.push_back({inline_fragment->selection_set->selections});
      }
    }
    // This also guards groups[0] below. Each group holds at least one field, because a field is
    // added right after its group is made.
    if (groups.empty()) return;

    const std::string subject = operation.name.present() ? "Subscription " + Quote(operation.name.value)
                                                         : std::string("Anonymous Subscription");
    const std::string_view first_name = groups[0].second[0]->name.value;
    std::vector<SourceLocation> extra;
    for (const auto& [response_name, fields] : groups) {
      for (const auto* field : fields) {
        // With "a: x, b: x, c: y" the first name is x, so only c is listed as extra.
        if (field->name.value != first_name) extra.push_back(At(field->loc));
      }
    }
    if (!extra.empty()) Report(subject + " must select only one top level field.", std::move(extra));
    for (const auto& [response_name, fields] : groups) {
      // The field name is tested, not the alias, so "a: __typename" is caught. Each such group
      // gives its own error, even when it is the only root field.
      if (!fields[0]->name.value.starts_with("__")) continue;
      std::vector<SourceLocation> where;
      for (const auto* field : fields) where.push_back(At(field->loc));
      Report(subject + " must not select an introspection top level field.", std::move(where));
    }
  }

 private:
  // A fragment applies when it has no condition, names the root type itself, or names an abstract
  // type the root belongs to. An unknown type does not match, so its fields are left out.
  bool ConditionMatches(const ast::Type* condition, const Type& root) const {
    if (condition == nullptr) return true;
    const Type* type = schema().FindType(condition->NamedType().value);
    if (type == &root) return true;
    return type != nullptr && type->IsAbstract() && schema().IsSubType(*type, root);
  }
};

}  // namespace

std::unique_ptr<Rule> NewSingleFieldSubscriptions(ValidationContext& context) {
  return std::make_unique<SingleFieldSubscriptions>(context);
}

}  // namespace platform::graphql::validation
