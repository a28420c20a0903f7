// UniqueOperationNames: no two operations share a name.
#include <unordered_map>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class UniqueOperationNames : public Rule {
 public:
  using Rule::Rule;
  void EnterOperation(const ast::OperationDefinition& operation) override {
    // Anonymous operations have no name to compare; LoneAnonymousOperation deals with them.
    if (!operation.name.present()) return;
    // An existing entry stays as it is, so a third query A is reported with the position of the
    // first, not of the second.
    auto [it, inserted] = known_.emplace(operation.name.value, operation.name.loc);
    if (!inserted) {
      Report("There can be only one operation named " + Quote(operation.name.value) + ".",
             {At(it->second), At(operation.name.loc)});
    }
  }

 private:
  // Kept across operations, for the whole document.
  std::unordered_map<std::string_view, ast::Location> known_;
};

}  // namespace

std::unique_ptr<Rule> NewUniqueOperationNames(ValidationContext& context) {
  return std::make_unique<UniqueOperationNames>(context);
}

}  // namespace platform::graphql::validation
