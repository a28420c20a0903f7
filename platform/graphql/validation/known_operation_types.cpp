// KnownOperationTypes: the schema has a root type for the operation's kind (a mutation needs a mutation
// type), so no operation reaches the executor without a root.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class KnownOperationTypes : public Rule {
 public:
  using Rule::Rule;
  void EnterOperation(const ast::OperationDefinition& operation) override {
    if (schema().RootType(operation.operation) == nullptr) {
      Report("The " + std::string(ast::OperationTypeName(operation.operation)) +
                 " operation is not supported by the schema.",
             {At(operation.loc)});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewKnownOperationTypes(ValidationContext& context) {
  return std::make_unique<KnownOperationTypes>(context);
}

}  // namespace platform::graphql::validation
