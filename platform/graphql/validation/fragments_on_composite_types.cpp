// FragmentsOnCompositeTypes: a fragment's type condition is an object, interface or union type.
#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Looks up the named type of each type condition, on inline fragments and on fragment definitions,
// and reports a condition whose type exists but is not composite. Both hooks go through
// NotComposite, which is false for a missing condition, so they may dereference type_condition
// once it returns true.
class FragmentsOnCompositeTypes : public Rule {
 public:
  using Rule::Rule;
  void EnterInlineFragment(const ast::InlineFragment& fragment) override {
    if (NotComposite(fragment.type_condition)) {
      Report(
          "Fragment cannot condition on non composite type " + Quote(Print(*fragment.type_condition)) + ".",
          {At(fragment.type_condition->loc)});
    }
  }
  void EnterFragment(const ast::FragmentDefinition& fragment) override {
    if (NotComposite(fragment.type_condition)) {
      Report("Fragment " + Quote(fragment.name.value) + " cannot condition on non composite type " +
                 Quote(Print(*fragment.type_condition)) + ".",
             {At(fragment.type_condition->loc)});
    }
  }

 private:
  bool NotComposite(const ast::Type* condition) const {
    if (condition == nullptr) return false;
    const Type* type = schema().FindType(condition->NamedType().value);
    // A name the schema lacks gives false as well: KnownTypeNames reports it, and one mistake
    // should not yield two errors.
    return type != nullptr && !type->IsComposite();
  }
};

}  // namespace

std::unique_ptr<Rule> NewFragmentsOnCompositeTypes(ValidationContext& context) {
  return std::make_unique<FragmentsOnCompositeTypes>(context);
}

}  // namespace platform::graphql::validation
