// LoneAnonymousOperation: an operation without a name is the document's only operation.
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Counts the document's operations on entry, then reports each unnamed operation when there is
// more than one. EnterDocument has to run before EnterOperation, which relies on the count.
class LoneAnonymousOperation : public Rule {
 public:
  using Rule::Rule;
  void EnterDocument(const ast::Document& document) override { count_ = document.operations().size(); }
  void EnterOperation(const ast::OperationDefinition& operation) override {
    // For "{ a } query B { b }" the count is 2, and only the first operation is reported.
    if (!operation.name.present() && count_ > 1)
      Report("This anonymous operation must be the only defined operation.", {At(operation.loc)});
  }

 private:
  size_t count_ = 0;
};

}  // namespace

std::unique_ptr<Rule> NewLoneAnonymousOperation(ValidationContext& context) {
  return std::make_unique<LoneAnonymousOperation>(context);
}

}  // namespace platform::graphql::validation
