// PossibleFragmentSpreads: a fragment is spread only where an object could be of both its type and the
// enclosing type.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Both hooks compare a fragment's type with the type of the selection set around it and report
// when no object could be of both. An inline fragment takes its type from the traversal state; a
// named spread holds only a name, so its type comes from the fragment definition and a schema
// lookup.
class PossibleFragmentSpreads : public Rule {
 public:
  using Rule::Rule;
  void EnterInlineFragment(const ast::InlineFragment& fragment) override {
    const Type* type = info().type().named;
    const Type* parent = info().parent_type();
    if (Disjoint(type, parent)) {
      Report("Fragment cannot be spread here as objects of type " + Quote(parent->name) +
                 " can never be of type " + Quote(type->name) + ".",
             {At(fragment.loc)});
    }
  }
  void EnterFragmentSpread(const ast::FragmentSpread& spread) override {
    const auto* fragment = context().GetFragment(spread.name.value);
    if (fragment == nullptr || fragment->type_condition == nullptr) return;
    const Type* type = schema().FindType(fragment->type_condition->NamedType().value);
    const Type* parent = info().parent_type();
    if (Disjoint(type, parent)) {
      Report("Fragment " + Quote(spread.name.value) + " cannot be spread here as objects of type " +
                 Quote(parent->name) + " can never be of type " + Quote(type->name) + ".",
             {At(spread.loc)});
    }
  }

 private:
  // A null or non-composite type counts as not disjoint, so an unresolved type gives no error
  // here. The callers rely on the null tests too: they dereference both types for the message once
  // this returns true.
  bool Disjoint(const Type* type, const Type* parent) const {
    return type != nullptr && parent != nullptr && type->IsComposite() && parent->IsComposite() &&
           !TypesOverlap(schema(), *type, *parent);
  }
};

}  // namespace

std::unique_ptr<Rule> NewPossibleFragmentSpreads(ValidationContext& context) {
  return std::make_unique<PossibleFragmentSpreads>(context);
}

}  // namespace platform::graphql::validation
