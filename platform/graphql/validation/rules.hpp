#pragma once
// The validation rules, one file each, in the order the reference implementation runs them.
//
// Relaxations kept on purpose (see the rule files): a subscription may select one root field under several
// aliases (SingleFieldSubscriptions counts fields by name; the executor then answers "must subscribe to
// exactly one stream"); identical copies of a field are compared once (OverlappingFieldsCanBeMerged), so a
// conflict with several identical copies is reported for the first, and a pair of fields compared once
// gives the same sub-conflicts wherever it is met again, a bounded number of them per message. Beyond the
// standard rules an operation whose root type the schema lacks is refused (KnownOperationTypes).
#include <memory>
#include <span>
#include <string_view>

#include "platform/graphql/validation/context.hpp"

namespace platform::graphql::validation {

using RuleFactory = std::unique_ptr<Rule> (*)(ValidationContext&);

struct RuleEntry {
  std::string_view name;
  RuleFactory make;
};

// Every rule, in running order.
[[nodiscard]] std::span<const RuleEntry> AllRules();

std::unique_ptr<Rule> NewExecutableDefinitions(ValidationContext& context);
std::unique_ptr<Rule> NewUniqueOperationNames(ValidationContext& context);
std::unique_ptr<Rule> NewLoneAnonymousOperation(ValidationContext& context);
std::unique_ptr<Rule> NewKnownOperationTypes(ValidationContext& context);
std::unique_ptr<Rule> NewSingleFieldSubscriptions(ValidationContext& context);
std::unique_ptr<Rule> NewKnownTypeNames(ValidationContext& context);
std::unique_ptr<Rule> NewFragmentsOnCompositeTypes(ValidationContext& context);
std::unique_ptr<Rule> NewVariablesAreInputTypes(ValidationContext& context);
std::unique_ptr<Rule> NewScalarLeafs(ValidationContext& context);
std::unique_ptr<Rule> NewFieldsOnCorrectType(ValidationContext& context);
std::unique_ptr<Rule> NewUniqueFragmentNames(ValidationContext& context);
std::unique_ptr<Rule> NewKnownFragmentNames(ValidationContext& context);
std::unique_ptr<Rule> NewNoUnusedFragments(ValidationContext& context);
std::unique_ptr<Rule> NewPossibleFragmentSpreads(ValidationContext& context);
std::unique_ptr<Rule> NewNoFragmentCycles(ValidationContext& context);
std::unique_ptr<Rule> NewUniqueVariableNames(ValidationContext& context);
std::unique_ptr<Rule> NewNoUndefinedVariables(ValidationContext& context);
std::unique_ptr<Rule> NewNoUnusedVariables(ValidationContext& context);
std::unique_ptr<Rule> NewKnownDirectives(ValidationContext& context);
std::unique_ptr<Rule> NewUniqueDirectivesPerLocation(ValidationContext& context);
std::unique_ptr<Rule> NewKnownArgumentNames(ValidationContext& context);
std::unique_ptr<Rule> NewUniqueArgumentNames(ValidationContext& context);
std::unique_ptr<Rule> NewValuesOfCorrectType(ValidationContext& context);
std::unique_ptr<Rule> NewProvidedRequiredArguments(ValidationContext& context);
std::unique_ptr<Rule> NewVariablesInAllowedPosition(ValidationContext& context);
std::unique_ptr<Rule> NewOverlappingFieldsCanBeMerged(ValidationContext& context);
std::unique_ptr<Rule> NewUniqueInputFieldNames(ValidationContext& context);

}  // namespace platform::graphql::validation
