/*
 * Drives one operation or fragment definition through a visitor while keeping the schema types at
 * the current position, and answers fragment and variable questions for the validation rules. Each
 * Walk step pushes a node's types before its enter hook and pops them after its leave hook; an
 * unresolved type is pushed as null or empty, so the stacks stay paired. The walk does not follow
 * fragment spreads into their definitions. Reaching those is the job of ValidationContext, which
 * searches from spread to fragment, caches results by node address, and ends validation through
 * one shared error list and work budget.
 */
#include "platform/graphql/validation/context.hpp"

namespace platform::graphql::validation {
namespace {

// Under a second of work on the slowest rules; large real documents stay below a hundred thousand units.
constexpr size_t kWorkBudget = 10'000'000;

DirectiveLocation OperationLocation(ast::OperationType operation) {
  switch (operation) {
    case ast::OperationType::kQuery:
      return DirectiveLocation::kQuery;
    case ast::OperationType::kMutation:
      return DirectiveLocation::kMutation;
    case ast::OperationType::kSubscription:
      return DirectiveLocation::kSubscription;
  }
  return DirectiveLocation::kQuery;
}

// The whole reference comes back, wrappers included, but the test looks at the named type
// underneath. A list of an input type therefore passes, while an output type or an unresolved one
// becomes the empty reference that stands for an unknown position.
TypeRef InputOrEmpty(TypeRef ref) {
  return !ref.empty() && ref.named() != nullptr && ref.named()->IsInput() ? ref : TypeRef{};
}

// Collects the variables of a definition with the types of their positions.
class UsageCollector : public Visitor {
 public:
  UsageCollector(const TypeInfo& info, std::vector<VariableUsage>& out) : info_(info), out_(out) {}
  // Returning false keeps the walk out of default values and directives of the definitions, so
  // only uses in the body and in the operation's own directives are collected.
  bool EnterVariableDefinition(const ast::VariableDefinition&) override { return false; }
  void EnterValue(const ast::Value& value) override {
    if (value.kind != ast::ValueKind::kVariable) return;
    out_.push_back({&value, info_.input_type(), info_.has_default()});
  }

 private:
  const TypeInfo& info_;
  std::vector<VariableUsage>& out_;
};

}  // namespace

const Field* TypeInfo::FindFieldDef(const Type* parent, std::string_view name) const {
  if (parent == nullptr) return nullptr;
  // Must precede the kind test, because a union also accepts __typename although it gets null for
  // any other name.
  if (name == "__typename" && parent->IsComposite()) return &schema_->typename_field();
  if (parent->kind == TypeKind::kObject || parent->kind == TypeKind::kInterface)
    return parent->FindField(name);
  return nullptr;
}

void Walker::Walk(const ast::Definition& definition) {
  if (const auto* operation = definition.As<ast::OperationDefinition>()) {
    const Type* root = info_.schema_->RootType(operation->operation);
    // A missing or non-object root becomes a null entry instead of ending the walk, so the fields
    // below are still visited, without definitions.
    info_.types_.push_back({{}, root != nullptr && root->kind == TypeKind::kObject ? root : nullptr});
    visitor_.EnterOperation(*operation);
    for (const auto& variable : operation->variables) {
      if (visitor_.stopped()) break;
      WalkVariableDefinition(variable);
    }
    WalkDirectives(operation->directives, OperationLocation(operation->operation));
    if (operation->selection_set != nullptr) WalkSelectionSet(*operation->selection_set);
    visitor_.LeaveOperation(*operation);
    info_.types_.pop_back();
  } else if (const auto* fragment = definition.As<ast::FragmentDefinition>()) {
    PushTypeCondition(fragment->type_condition);
    visitor_.EnterFragment(*fragment);
    WalkDirectives(fragment->directives, DirectiveLocation::kFragmentDefinition);
    if (fragment->selection_set != nullptr) WalkSelectionSet(*fragment->selection_set);
    visitor_.LeaveFragment(*fragment);
    info_.types_.pop_back();
  }
}

// Without a condition, as in an inline fragment that has only directives, the enclosing type is
// read from the top of the stack before the new entry goes on. An unknown name or an input type
// pushes null rather than nothing, since the caller pops in any case.
void Walker::PushTypeCondition(const ast::Type* condition) {
  const Type* type =
      condition != nullptr ? info_.schema_->FindType(condition->NamedType().value) : info_.type().named;
  info_.types_.push_back({{}, type != nullptr && type->IsOutput() ? type : nullptr});
}

void Walker::WalkVariableDefinition(const ast::VariableDefinition& definition) {
  info_.input_types_.push_back(InputOrEmpty(info_.schema_->Resolve(*definition.type)));
  // The leave hook runs only if the enter hook returned true, but the pop below is needed either
  // way, as the type was pushed before asking.
  if (visitor_.EnterVariableDefinition(definition)) {
    if (definition.default_value != nullptr) WalkValue(*definition.default_value);
    WalkDirectives(definition.directives, DirectiveLocation::kVariableDefinition);
    visitor_.LeaveVariableDefinition(definition);
  }
  info_.input_types_.pop_back();
}

void Walker::WalkSelectionSet(const ast::SelectionSet& set) {
  const Type* named = info_.type().named;
  // The parent type is narrowed to composites here, so a selection set written under a scalar
  // field gets a null parent and its fields resolve to no definition.
  info_.parent_types_.push_back(named != nullptr && named->IsComposite() ? named : nullptr);
  visitor_.EnterSelectionSet(set);
  for (const auto* selection : set.selections) {
    // Breaking rather than returning lets the leave hook and the pop after the loop still run,
    // which keeps the stacks balanced when a visitor stops midway.
    if (visitor_.stopped()) break;
    if (const auto* field = selection->As<ast::Field>()) {
      WalkField(*field);
    } else if (const auto* spread = selection->As<ast::FragmentSpread>()) {
      visitor_.EnterFragmentSpread(*spread);
      WalkDirectives(spread->directives, DirectiveLocation::kFragmentSpread);
    } else if (const auto* inline_fragment = selection->As<ast::InlineFragment>()) {
      PushTypeCondition(inline_fragment->type_condition);
      visitor_.EnterInlineFragment(*inline_fragment);
      WalkDirectives(inline_fragment->directives, DirectiveLocation::kInlineFragment);
      if (inline_fragment->selection_set != nullptr) WalkSelectionSet(*inline_fragment->selection_set);
      visitor_.LeaveInlineFragment(*inline_fragment);
      info_.types_.pop_back();
    }
  }
  visitor_.LeaveSelectionSet(set);
  info_.parent_types_.pop_back();
}

// The definition is looked up on the enclosing set's type, then field_defs_ and types_ grow
// together before the enter hook. For a field of type [User!]! the entry holds that full reference
// plus the named type User, and it is User that a sub-selection takes as its parent.
void Walker::WalkField(const ast::Field& field) {
  const Field* definition = info_.FindFieldDef(info_.parent_type(), field.name.value);
  info_.field_defs_.push_back(definition);
  info_.types_.push_back(definition != nullptr ? OutputType{definition->type, definition->type.named()}
                                               : OutputType{});
  visitor_.EnterField(field);
  WalkArguments(field.arguments, definition, nullptr);
  WalkDirectives(field.directives, DirectiveLocation::kField);
  if (field.selection_set != nullptr) WalkSelectionSet(*field.selection_set);
  visitor_.LeaveField(field);
  info_.types_.pop_back();
  info_.field_defs_.pop_back();
}

void Walker::WalkDirectives(std::span<const ast::Directive> directives, DirectiveLocation location) {
  for (const auto& directive : directives) {
    if (visitor_.stopped()) return;
    const DirectiveDefinition* definition = info_.schema_->FindDirective(directive.name.value);
    // A single slot is enough, unlike the stacks, because a directive's arguments hold only values
    // and so no further directive can open before this one is left.
    info_.directive_ = definition;
    visitor_.EnterDirective(directive, location);
    WalkArguments(directive.arguments, nullptr, definition);
    visitor_.LeaveDirective(directive, location);
    info_.directive_ = nullptr;
  }
}

void Walker::WalkArguments(std::span<const ast::Argument> arguments, const Field* field,
                           const DirectiveDefinition* directive) {
  for (const auto& argument : arguments) {
    if (visitor_.stopped()) return;
    const InputValue* definition = directive != nullptr ? directive->FindArgument(argument.name.value)
                                   : field != nullptr   ? field->FindArgument(argument.name.value)
                                                        : nullptr;
    info_.argument_ = definition;
    info_.defaults_.push_back(definition != nullptr && definition->default_literal != nullptr);
    info_.input_types_.push_back(definition != nullptr ? InputOrEmpty(definition->type) : TypeRef{});
    visitor_.EnterArgument(argument);
    WalkValue(*argument.value);
    visitor_.LeaveArgument(argument);
    info_.input_types_.pop_back();
    info_.defaults_.pop_back();
    info_.argument_ = nullptr;
  }
}

void Walker::WalkValue(const ast::Value& value) {
  visitor_.EnterValue(value);
  if (value.kind == ast::ValueKind::kList) {
    TypeRef list = info_.input_type();
    // The outer non-null is dropped first so the list wrapper is on top: [Int!]! becomes [Int!],
    // and its items expect Int!. If the position is no list, the items are checked against the
    // type itself, so Int! gives items of Int. The false pushed next stops items from inheriting
    // the default of the enclosing argument.
    if (!list.empty()) list = list.Nullable();
    info_.defaults_.push_back(false);
    info_.input_types_.push_back(list.empty() ? TypeRef{}
                                              : InputOrEmpty(list.IsList() ? list.OfType() : list));
    for (const auto* item : value.items) {
      if (visitor_.stopped()) break;
      WalkValue(*item);
    }
    info_.input_types_.pop_back();
    info_.defaults_.pop_back();
  } else if (value.kind == ast::ValueKind::kObject) {
    const Type* object = info_.input_type().empty() ? nullptr : info_.input_type().named();
    // Fields written under anything but an input object get no definition, yet their values are
    // still walked, so variables inside them are seen with an empty type.
    if (object != nullptr && object->kind != TypeKind::kInputObject) object = nullptr;
    for (const auto& field : value.fields) {
      if (visitor_.stopped()) break;
      const InputValue* definition = object != nullptr ? object->FindInputField(field.name.value) : nullptr;
      info_.defaults_.push_back(definition != nullptr && definition->default_literal != nullptr);
      info_.input_types_.push_back(definition != nullptr ? InputOrEmpty(definition->type) : TypeRef{});
      visitor_.EnterObjectField(field);
      WalkValue(*field.value);
      visitor_.LeaveObjectField(field);
      info_.input_types_.pop_back();
      info_.defaults_.pop_back();
    }
  }
  visitor_.LeaveValue(value);
}

ValidationContext::ValidationContext(const Schema& schema, const ast::Document& document)
    : schema_(schema), document_(document), info_(schema), budget_(kWorkBudget) {}

// Calls 1 to 100 store their errors; call 101 stores the limit notice in place of its own message,
// so the list ends at 101 entries.
void ValidationContext::Report(std::string message, std::vector<SourceLocation> locations) {
  if (aborted_) return;
  if (errors_.size() >= kMaxErrors) {
    errors_.emplace_back("Too many validation errors, error limit reached. Validation aborted.");
    aborted_ = true;
    return;
  }
  errors_.emplace_back(std::move(message), std::move(locations), document_.source().name);
}

// Adds its error directly instead of through Report, so it appears even when 100 errors are
// already stored. The false result is what Spend hands on to its caller.
bool ValidationContext::Exhausted() {
  errors_.emplace_back("Validation aborted: the document is too complex to validate.");
  aborted_ = true;
  return false;
}

const std::vector<const ast::FragmentSpread*>& ValidationContext::GetFragmentSpreads(
    const ast::SelectionSet& set) {
  // The entry is created empty and filled in place. References returned earlier stay valid as the
  // map grows, because unordered_map does not move its elements on a rehash.
  auto [it, inserted] = spreads_.try_emplace(&set);
  if (!inserted) return it->second;
  std::vector<const ast::SelectionSet*> to_visit{&set};
  while (!to_visit.empty()) {
    // Taking the newest set first means the result is not in text order: { a { ...X } ...Y b {
    // ...Z } } gives Y, Z, X. Repeated spreads are kept.
    const ast::SelectionSet* current = to_visit.back();
    to_visit.pop_back();
    for (const auto* selection : current->selections) {
      if (const auto* spread = selection->As<ast::FragmentSpread>()) {
        it->second.push_back(spread);
      } else if (const auto* field = selection->As<ast::Field>()) {
        if (field->selection_set != nullptr) to_visit.push_back(field->selection_set);
      } else if (const auto* inline_fragment = selection->As<ast::InlineFragment>()) {
        if (inline_fragment->selection_set != nullptr) to_visit.push_back(inline_fragment->selection_set);
      }
    }
  }
  return it->second;
}

const std::vector<const ast::FragmentDefinition*>& ValidationContext::GetRecursivelyReferencedFragments(
    const ast::OperationDefinition& operation) {
  auto [it, inserted] = referenced_.try_emplace(&operation);
  if (!inserted || operation.selection_set == nullptr) return it->second;
  std::unordered_map<std::string_view, bool> collected;
  std::vector<const ast::SelectionSet*> to_visit{operation.selection_set};
  while (!to_visit.empty() && Spend()) {
    const ast::SelectionSet* current = to_visit.back();
    to_visit.pop_back();
    for (const auto* spread : GetFragmentSpreads(*current)) {
      // The name is marked before the lookup, which ends cycles: if A spreads B and B spreads A,
      // the second A is skipped and the result is A, B. A name with no definition is also marked
      // and adds nothing.
      if (!collected.emplace(spread->name.value, true).second) continue;
      if (const auto* fragment = GetFragment(spread->name.value)) {
        it->second.push_back(fragment);
        if (fragment->selection_set != nullptr) to_visit.push_back(fragment->selection_set);
      }
    }
  }
  return it->second;
}

const std::vector<VariableUsage>& ValidationContext::GetVariableUsages(const ast::Definition& definition) {
  auto [it, inserted] = usages_.try_emplace(&definition);
  if (!inserted) return it->second;
  // A separate TypeInfo leaves the context's own position untouched, so a rule can ask for usages
  // in the middle of the main walk.
  TypeInfo info(schema_);
  UsageCollector collector(info, it->second);
  Walker(info, collector).Walk(definition);
  return it->second;
}

std::vector<VariableUsage> ValidationContext::GetRecursiveVariableUsages(
    const ast::OperationDefinition& operation) {
  std::vector<VariableUsage> usages = GetVariableUsages(operation);
  for (const auto* fragment : GetRecursivelyReferencedFragments(operation)) {
    const auto& more = GetVariableUsages(*fragment);
    // A fragment with 4 usages costs 5 units, and one without any still costs 1. When the budget
    // runs out, the list returned is partial and the context is already aborted.
    if (!Spend(1 + more.size())) break;
    usages.insert(usages.end(), more.begin(), more.end());
  }
  return usages;
}

std::vector<std::string_view> FieldNames(const Type& type) {
  std::vector<std::string_view> names;
  for (const auto& field : type.fields) {
    if (!field.introspection) names.push_back(field.name);
  }
  return names;
}

std::vector<std::string_view> InputFieldNames(const Type& type) {
  std::vector<std::string_view> names;
  for (const auto& field : type.input_fields) names.push_back(field.name);
  return names;
}

// Types are compared by address, so both must come from the given schema. Two abstract types
// overlap if they share a possible type: unions of Cat, Dog and of Dog, Fish meet in Dog. An
// abstract and an object type overlap by membership, and two different object types never do.
bool TypesOverlap(const Schema& schema, const Type& a, const Type& b) {
  if (&a == &b) return true;
  if (a.IsAbstract()) {
    if (b.IsAbstract()) {
      for (const auto* possible : a.possible_types) {
        if (schema.IsSubType(b, *possible)) return true;
      }
      return false;
    }
    return schema.IsSubType(a, b);
  }
  if (b.IsAbstract()) return schema.IsSubType(b, a);
  return false;
}

}  // namespace platform::graphql::validation
