// UniqueArgumentNames: a field or directive is given each argument once.
#include <unordered_map>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class UniqueArgumentNames : public Rule {
 public:
  using Rule::Rule;
  void EnterField(const ast::Field& field) override { Check(field.arguments); }
  void EnterDirective(const ast::Directive& directive, DirectiveLocation) override {
    Check(directive.arguments);
  }

 private:
  // Groups positions by name in order of first appearance, so a name given three times yields one
  // error with three positions.
  void Check(std::span<const ast::Argument> arguments) {
    if (arguments.size() < 2) return;
    std::vector<std::pair<std::string_view, std::vector<SourceLocation>>> groups;
    std::unordered_map<std::string_view, size_t> index;
    for (const auto& argument : arguments) {
      // groups.size() is the slot a new name would take; for a repeated name emplace keeps the old
      // slot. Names a, b, a get slots 0, 1, 0, and group 0 ends with two positions.
      auto [it, inserted] = index.emplace(argument.name.value, groups.size());
      if (inserted) groups.push_back({argument.name.value, {}});
      groups[it->second].second.push_back(At(argument.name.loc));
    }
    // Walks the vector and not the map, whose order is unspecified.
    for (auto& [name, where] : groups) {
      if (where.size() > 1)
        Report("There can be only one argument named " + Quote(name) + ".", std::move(where));
    }
  }
};

}  // namespace

std::unique_ptr<Rule> NewUniqueArgumentNames(ValidationContext& context) {
  return std::make_unique<UniqueArgumentNames>(context);
}

}  // namespace platform::graphql::validation
