// ScalarLeafs: fields of scalar and enum type have no selection set; fields of composite type have one.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Checks each field on entry by comparing its output type with the presence of a selection set, so
// a field gives at most one error. A field whose type is unknown is passed over.
class ScalarLeafs : public Rule {
 public:
  using Rule::Rule;
  void EnterField(const ast::Field& field) override {
    const OutputType type = info().type();
    if (type.named == nullptr) return;
    const std::string name(field.name.value);
    if (type.named->IsLeaf()) {
      if (field.selection_set != nullptr) {
        // The error points at the selection set, the part that must go, while a missing selection
        // is reported at the field itself.
        Report("Field " + Quote(name) + " must not have a selection since type " + Quote(type.ToString()) +
                   " has no subfields.",
               {At(field.selection_set->loc)});
      }
    } else if (field.selection_set == nullptr) {
      Report("Field " + Quote(name) + " of type " + Quote(type.ToString()) +
                 " must have a selection of subfields. Did you mean " + Quote(name + " { ... }") + "?",
             {At(field.loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewScalarLeafs(ValidationContext& context) {
  return std::make_unique<ScalarLeafs>(context);
}

}  // namespace platform::graphql::validation
