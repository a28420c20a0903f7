/*
 * Checks a document with many rules in one walk over its definitions. Run makes the rules on a
 * shared ValidationContext, and a Dispatcher forwards each event of the Walker to them in table
 * order; the errors come out of the context at the end. The order is fixed: EnterDocument for the
 * rules, then the walk, then LeaveDocument. Once the context is aborted, no further rule is
 * called. Validate takes the whole table, ValidateWithRules the entries picked by name.
 */
#include "platform/graphql/validation/validate.hpp"

#include <algorithm>
#include <cassert>

#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql {
namespace validation {
namespace {

// The order here is the order in which rules are made and receive each event, and the order
// ValidationRuleNames shows. Run is given pointers to these entries and AllRules a span over them,
// so the table needs static storage.
constexpr RuleEntry kRules[] = {
    {"ExecutableDefinitions", NewExecutableDefinitions},
    {"UniqueOperationNames", NewUniqueOperationNames},
    {"LoneAnonymousOperation", NewLoneAnonymousOperation},
    {"KnownOperationTypes", NewKnownOperationTypes},
    {"SingleFieldSubscriptions", NewSingleFieldSubscriptions},
    {"KnownTypeNames", NewKnownTypeNames},
    {"FragmentsOnCompositeTypes", NewFragmentsOnCompositeTypes},
    {"VariablesAreInputTypes", NewVariablesAreInputTypes},
    {"ScalarLeafs", NewScalarLeafs},
    {"FieldsOnCorrectType", NewFieldsOnCorrectType},
    {"UniqueFragmentNames", NewUniqueFragmentNames},
    {"KnownFragmentNames", NewKnownFragmentNames},
    {"NoUnusedFragments", NewNoUnusedFragments},
    {"PossibleFragmentSpreads", NewPossibleFragmentSpreads},
    {"NoFragmentCycles", NewNoFragmentCycles},
    {"UniqueVariableNames", NewUniqueVariableNames},
    {"NoUndefinedVariables", NewNoUndefinedVariables},
    {"NoUnusedVariables", NewNoUnusedVariables},
    {"KnownDirectives", NewKnownDirectives},
    {"UniqueDirectivesPerLocation", NewUniqueDirectivesPerLocation},
    {"KnownArgumentNames", NewKnownArgumentNames},
    {"UniqueArgumentNames", NewUniqueArgumentNames},
    {"ValuesOfCorrectType", NewValuesOfCorrectType},
    {"ProvidedRequiredArguments", NewProvidedRequiredArguments},
    {"VariablesInAllowedPosition", NewVariablesInAllowedPosition},
    {"OverlappingFieldsCanBeMerged", NewOverlappingFieldsCanBeMerged},
    {"UniqueInputFieldNames", NewUniqueInputFieldNames},
};

// Computed at compile time from the table, with its size taken from it, so a new entry shows up
// here without further edits.
constexpr auto kRuleNames = [] {
  std::array<std::string_view, std::size(kRules)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kRules[i].name;
  return names;
}();

// Hands every event to each rule in turn, the way the rules would see the walk alone.
class Dispatcher : public Visitor {
 public:
  Dispatcher(ValidationContext& context, std::vector<std::unique_ptr<Rule>>& rules)
      : context_(context), rules_(rules) {}

  bool stopped() const override { return context_.aborted(); }
  void EnterOperation(const ast::OperationDefinition& n) override {
    Each([&](Rule& r) { r.EnterOperation(n); });
  }
  void LeaveOperation(const ast::OperationDefinition& n) override {
    Each([&](Rule& r) { r.LeaveOperation(n); });
  }
  void EnterFragment(const ast::FragmentDefinition& n) override {
    Each([&](Rule& r) { r.EnterFragment(n); });
  }
  void LeaveFragment(const ast::FragmentDefinition& n) override {
    Each([&](Rule& r) { r.LeaveFragment(n); });
  }
  bool EnterVariableDefinition(const ast::VariableDefinition& n) override {
    // The rules' answers are dropped and true is returned, so one rule's answer cannot steer the
    // shared walk for the others.
    Each([&](Rule& r) { (void)r.EnterVariableDefinition(n); });
    return true;
  }
  void LeaveVariableDefinition(const ast::VariableDefinition& n) override {
    Each([&](Rule& r) { r.LeaveVariableDefinition(n); });
  }
  void EnterSelectionSet(const ast::SelectionSet& n) override {
    Each([&](Rule& r) { r.EnterSelectionSet(n); });
  }
  void LeaveSelectionSet(const ast::SelectionSet& n) override {
    Each([&](Rule& r) { r.LeaveSelectionSet(n); });
  }
  void EnterField(const ast::Field& n) override {
    Each([&](Rule& r) { r.EnterField(n); });
  }
  void LeaveField(const ast::Field& n) override {
    Each([&](Rule& r) { r.LeaveField(n); });
  }
  void EnterFragmentSpread(const ast::FragmentSpread& n) override {
    Each([&](Rule& r) { r.EnterFragmentSpread(n); });
  }
  void EnterInlineFragment(const ast::InlineFragment& n) override {
    Each([&](Rule& r) { r.EnterInlineFragment(n); });
  }
  void LeaveInlineFragment(const ast::InlineFragment& n) override {
    Each([&](Rule& r) { r.LeaveInlineFragment(n); });
  }
  void EnterDirective(const ast::Directive& n, DirectiveLocation l) override {
    Each([&](Rule& r) { r.EnterDirective(n, l); });
  }
  void LeaveDirective(const ast::Directive& n, DirectiveLocation l) override {
    Each([&](Rule& r) { r.LeaveDirective(n, l); });
  }
  void EnterArgument(const ast::Argument& n) override {
    Each([&](Rule& r) { r.EnterArgument(n); });
  }
  void LeaveArgument(const ast::Argument& n) override {
    Each([&](Rule& r) { r.LeaveArgument(n); });
  }
  void EnterValue(const ast::Value& n) override {
    Each([&](Rule& r) { r.EnterValue(n); });
  }
  void LeaveValue(const ast::Value& n) override {
    Each([&](Rule& r) { r.LeaveValue(n); });
  }
  void EnterObjectField(const ast::ObjectField& n) override {
    Each([&](Rule& r) { r.EnterObjectField(n); });
  }
  void LeaveObjectField(const ast::ObjectField& n) override {
    Each([&](Rule& r) { r.LeaveObjectField(n); });
  }

 private:
  template <class F>
  void Each(const F& f) {
    for (auto& rule : rules_) {
      // Tested before each rule and not once per event, because a rule may abort the context in
      // the middle of an event. If FieldsOnCorrectType does so in EnterField, UniqueFragmentNames
      // and the entries after it do not get that field.
      if (context_.aborted()) return;
      f(*rule);
    }
  }

  // Both are borrowed from Run, whose locals outlive the dispatcher.
  ValidationContext& context_;
  std::vector<std::unique_ptr<Rule>>& rules_;
};

std::vector<GraphQLError> Run(const Schema& schema, const ast::Document& document,
                              const std::vector<const RuleEntry*>& entries) {
  // Declared before the rules, so it is destroyed after them; the rules were made with a reference
  // to it.
  ValidationContext context(schema, document);
  std::vector<std::unique_ptr<Rule>> rules;
  rules.reserve(entries.size());
  for (const auto* entry : entries) rules.push_back(entry->make(context));
  Dispatcher dispatcher(context, rules);
  for (auto& rule : rules) {
    if (!context.aborted()) rule->EnterDocument(document);
  }
  // The walker gets the context's own info object to update, so what it records there sits in the
  // context the rules were made with.
  Walker walker(context.mutable_info(), dispatcher);
  for (const auto* definition : document.definitions()) {
    if (context.aborted()) break;
    // Type-system definitions are not walked. A rule that reports them has to find them through
    // the document passed to EnterDocument or LeaveDocument.
    if (definition->executable()) walker.Walk(*definition);
  }
  for (auto& rule : rules) {
    // Skipped after an abort, since a rule that draws its conclusions at the end would judge from
    // a partial walk.
    if (!context.aborted()) rule->LeaveDocument(document);
  }
  return context.TakeErrors();
}

}  // namespace

std::span<const RuleEntry> AllRules() { return kRules; }

}  // namespace validation

std::vector<GraphQLError> Validate(const Schema& schema, const ast::Document& document) {
  std::vector<const validation::RuleEntry*> entries;
  for (const auto& entry : validation::kRules) entries.push_back(&entry);
  return validation::Run(schema, document, entries);
}

std::span<const std::string_view> ValidationRuleNames() { return validation::kRuleNames; }

std::vector<GraphQLError> ValidateWithRules(const Schema& schema, const ast::Document& document,
                                            std::span<const std::string_view> rule_names) {
  std::vector<const validation::RuleEntry*> entries;
  for (const auto& entry : validation::kRules) {
    // Looping over the table, not over rule_names, keeps table order whatever order the caller
    // used and takes a repeated name once. An empty list runs no rule.
    if (std::find(rule_names.begin(), rule_names.end(), entry.name) != rule_names.end())
      entries.push_back(&entry);
  }
  // Comparing counts catches an unknown name, which matches no entry, and also a name given twice:
  // two names, one entry. With NDEBUG defined the check is gone and such names are ignored.
  assert(entries.size() == rule_names.size() && "unknown validation rule name");
  return validation::Run(schema, document, entries);
}

}  // namespace platform::graphql
