#pragma once
// What the validation rules share: the typed walk over a document, the types at the current position, the
// error list, and fragment and variable facts computed once per document.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/directive_location.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/schema/schema.hpp"

namespace platform::graphql::validation {

// An output position: a reference with its wrappers, or (at an operation root and under a type condition)
// only a named type.
struct OutputType {
  TypeRef ref;
  const Type* named = nullptr;
  [[nodiscard]] bool empty() const { return named == nullptr && ref.empty(); }
  [[nodiscard]] std::string ToString() const {
    return ref.empty() ? std::string(named->name) : ref.ToString();
  }
};

// The schema types at the walker's position, kept the way the reference implementation's type info keeps
// them: what is unknown is null or empty, and the walk goes on below it.
class TypeInfo {
 public:
  explicit TypeInfo(const Schema& schema) : schema_(&schema) {}

  // The composite type whose selection set is being walked.
  [[nodiscard]] const Type* parent_type() const {
    return parent_types_.empty() ? nullptr : parent_types_.back();
  }
  // The output type of the current field (or root, or type condition).
  [[nodiscard]] OutputType type() const { return types_.empty() ? OutputType{} : types_.back(); }
  [[nodiscard]] const Field* field_def() const { return field_defs_.empty() ? nullptr : field_defs_.back(); }
  // The type expected by the current value.
  [[nodiscard]] TypeRef input_type() const { return input_types_.empty() ? TypeRef{} : input_types_.back(); }
  [[nodiscard]] TypeRef parent_input_type() const {
    return input_types_.size() < 2 ? TypeRef{} : input_types_[input_types_.size() - 2];
  }
  // Whether the current argument or input field has a default value.
  [[nodiscard]] bool has_default() const { return !defaults_.empty() && defaults_.back(); }
  [[nodiscard]] const DirectiveDefinition* directive() const { return directive_; }
  [[nodiscard]] const InputValue* argument() const { return argument_; }

  // The field a selection names on a parent type, the introspection fields included.
  [[nodiscard]] const Field* FindFieldDef(const Type* parent, std::string_view name) const;

 private:
  friend class Walker;
  const Schema* schema_;
  std::vector<const Type*> parent_types_;
  std::vector<OutputType> types_;
  std::vector<const Field*> field_defs_;
  std::vector<TypeRef> input_types_;
  std::vector<bool> defaults_;
  const DirectiveDefinition* directive_ = nullptr;
  const InputValue* argument_ = nullptr;
};

// Events of the typed walk. Enter hooks see the type info of the node itself (a field's definition, an
// argument's type); leave hooks still see it.
class Visitor {
 public:
  virtual ~Visitor() = default;
  [[nodiscard]] virtual bool stopped() const { return false; }
  virtual void EnterOperation(const ast::OperationDefinition&) {}
  virtual void LeaveOperation(const ast::OperationDefinition&) {}
  virtual void EnterFragment(const ast::FragmentDefinition&) {}
  virtual void LeaveFragment(const ast::FragmentDefinition&) {}
  // Returning false skips the definition's type, default value and directives.
  virtual bool EnterVariableDefinition(const ast::VariableDefinition&) { return true; }
  virtual void LeaveVariableDefinition(const ast::VariableDefinition&) {}
  virtual void EnterSelectionSet(const ast::SelectionSet&) {}
  virtual void LeaveSelectionSet(const ast::SelectionSet&) {}
  virtual void EnterField(const ast::Field&) {}
  virtual void LeaveField(const ast::Field&) {}
  virtual void EnterFragmentSpread(const ast::FragmentSpread&) {}
  virtual void EnterInlineFragment(const ast::InlineFragment&) {}
  virtual void LeaveInlineFragment(const ast::InlineFragment&) {}
  virtual void EnterDirective(const ast::Directive&, DirectiveLocation) {}
  virtual void LeaveDirective(const ast::Directive&, DirectiveLocation) {}
  virtual void EnterArgument(const ast::Argument&) {}
  virtual void LeaveArgument(const ast::Argument&) {}
  virtual void EnterValue(const ast::Value&) {}
  virtual void LeaveValue(const ast::Value&) {}
  virtual void EnterObjectField(const ast::ObjectField&) {}
  virtual void LeaveObjectField(const ast::ObjectField&) {}
};

// Walks one executable definition depth first in text order, keeping info up to date. Recursion follows the
// nesting of the text, which the parser bounds.
class Walker {
 public:
  Walker(TypeInfo& info, Visitor& visitor) : info_(info), visitor_(visitor) {}
  void Walk(const ast::Definition& definition);

 private:
  void WalkVariableDefinition(const ast::VariableDefinition& definition);
  void WalkSelectionSet(const ast::SelectionSet& set);
  void WalkField(const ast::Field& field);
  void WalkDirectives(std::span<const ast::Directive> directives, DirectiveLocation location);
  void WalkArguments(std::span<const ast::Argument> arguments, const Field* field,
                     const DirectiveDefinition* directive);
  void WalkValue(const ast::Value& value);
  void PushTypeCondition(const ast::Type* condition);

  TypeInfo& info_;
  Visitor& visitor_;
};

// A variable in a value, with the type its position expects.
struct VariableUsage {
  const ast::Value* node = nullptr;
  TypeRef type;              // empty where the position is unknown
  bool has_default = false;  // the argument or input field at the position has a default
};

class ValidationContext {
 public:
  static constexpr size_t kMaxErrors = 100;

  ValidationContext(const Schema& schema, const ast::Document& document);

  [[nodiscard]] const Schema& schema() const { return schema_; }
  [[nodiscard]] const ast::Document& document() const { return document_; }
  [[nodiscard]] const TypeInfo& info() const { return info_; }
  [[nodiscard]] TypeInfo& mutable_info() { return info_; }

  // Records an error; the hundredth is followed by the abort error and nothing more is recorded.
  void Report(std::string message, std::vector<SourceLocation> locations);
  [[nodiscard]] bool aborted() const { return aborted_; }
  [[nodiscard]] size_t errors_left() const { return aborted_ ? 0 : kMaxErrors - errors_.size(); }
  // Work a rule is about to do, in small steps (a comparison, a visited fragment). Past a budget far above
  // any real document, validation ends with an error instead of running for minutes; false from then on.
  [[nodiscard]] bool Spend(size_t units = 1) {
    if (aborted_) return false;
    if (units > budget_) return Exhausted();
    budget_ -= units;
    return true;
  }
  [[nodiscard]] std::vector<GraphQLError> TakeErrors() { return std::move(errors_); }

  [[nodiscard]] const ast::FragmentDefinition* GetFragment(std::string_view name) const {
    return document_.FindFragment(name);
  }
  // The spreads inside a selection set, inline fragments and sub-selections included.
  [[nodiscard]] const std::vector<const ast::FragmentSpread*>& GetFragmentSpreads(
      const ast::SelectionSet& set);
  // The fragments an operation reaches through spreads, each once.
  [[nodiscard]] const std::vector<const ast::FragmentDefinition*>& GetRecursivelyReferencedFragments(
      const ast::OperationDefinition& operation);
  // The variables used in a definition (not in its variable definitions).
  [[nodiscard]] const std::vector<VariableUsage>& GetVariableUsages(const ast::Definition& definition);
  // Those of an operation and of every fragment it reaches.
  [[nodiscard]] std::vector<VariableUsage> GetRecursiveVariableUsages(
      const ast::OperationDefinition& operation);

 private:
  const Schema& schema_;
  const ast::Document& document_;
  TypeInfo info_;
  std::vector<GraphQLError> errors_;
  bool aborted_ = false;
  size_t budget_;
  std::unordered_map<const ast::SelectionSet*, std::vector<const ast::FragmentSpread*>> spreads_;
  std::unordered_map<const ast::OperationDefinition*, std::vector<const ast::FragmentDefinition*>>
      referenced_;
  std::unordered_map<const ast::Definition*, std::vector<VariableUsage>> usages_;

  bool Exhausted();
};

// A validation rule: hooks on the walk, with the context to report through.
class Rule : public Visitor {
 public:
  explicit Rule(ValidationContext& context) : context_(context) {}
  virtual void EnterDocument(const ast::Document&) {}
  virtual void LeaveDocument(const ast::Document&) {}

 protected:
  [[nodiscard]] ValidationContext& context() { return context_; }
  [[nodiscard]] const TypeInfo& info() const { return context_.info(); }
  [[nodiscard]] const Schema& schema() const { return context_.schema(); }
  void Report(std::string message, std::vector<SourceLocation> locations) {
    context_.Report(std::move(message), std::move(locations));
  }

 private:
  ValidationContext& context_;
};

// Shared helpers of the rules.
[[nodiscard]] inline SourceLocation At(const ast::Location& loc) { return loc.position(); }
[[nodiscard]] inline std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }
[[nodiscard]] std::vector<std::string_view> FieldNames(const Type& type);
[[nodiscard]] std::vector<std::string_view> InputFieldNames(const Type& type);
// The reference implementation's doTypesOverlap: can an object be of both types.
[[nodiscard]] bool TypesOverlap(const Schema& schema, const Type& a, const Type& b);

}  // namespace platform::graphql::validation
