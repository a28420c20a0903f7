// UniqueInputFieldNames: an object value names each field once.
#include <unordered_map>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

class UniqueInputFieldNames : public Rule {
 public:
  using Rule::Rule;
  void EnterValue(const ast::Value& value) override {
    // Pushes a fresh map per object, so {required: true, nested: {required: false}} holds no
    // duplicate: the inner name lands in its own map.
    if (value.kind == ast::ValueKind::kObject) known_.emplace_back();
  }
  void LeaveValue(const ast::Value& value) override {
    if (value.kind == ast::ValueKind::kObject) known_.pop_back();
  }
  void EnterObjectField(const ast::ObjectField& field) override {
    // back() needs an open object, so the walk must enter an object value before its fields and
    // leave it after them. Each repeat is reported against the first position.
    auto [it, inserted] = known_.back().emplace(field.name.value, field.name.loc);
    if (!inserted) {
      Report("There can be only one input field named " + Quote(field.name.value) + ".",
             {At(it->second), At(field.name.loc)});
    }
  }

 private:
  std::vector<std::unordered_map<std::string_view, ast::Location>> known_;
};

}  // namespace

std::unique_ptr<Rule> NewUniqueInputFieldNames(ValidationContext& context) {
  return std::make_unique<UniqueInputFieldNames>(context);
}

}  // namespace platform::graphql::validation
