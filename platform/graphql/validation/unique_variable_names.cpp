// UniqueVariableNames: an operation defines each variable once. Reported at the names, after their "$".
#include <unordered_map>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class UniqueVariableNames : public Rule {
 public:
  using Rule::Rule;
  // Both containers are local to the call, so two operations may each define $a.
  void EnterOperation(const ast::OperationDefinition& operation) override {
    std::vector<std::pair<std::string_view, std::vector<SourceLocation>>> groups;
    std::unordered_map<std::string_view, size_t> index;
    for (const auto& definition : operation.variables) {
      // A repeated name gets its old slot back: $a, $b, $a, $a take slots 0, 1, 0, 0 and yield one
      // error with three positions.
      auto [it, inserted] = index.emplace(definition.variable.value, groups.size());
      if (inserted) groups.push_back({definition.variable.value, {}});
      // name_loc points at the name itself, so in "$ x" it also lies past the space.
      groups[it->second].second.push_back(At(definition.name_loc));
    }
    for (auto& [name, where] : groups) {
      if (where.size() > 1)
        Report("There can be only one variable named \"$" + std::string(name) + "\".", std::move(where));
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewUniqueVariableNames(ValidationContext& context) {
  return std::make_unique<UniqueVariableNames>(context);
}

}  // namespace platform::graphql::validation
