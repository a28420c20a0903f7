// ValuesOfCorrectType: every literal value fits the input type of its position (scalars parse, enum values
// exist, input objects have their required fields and only defined fields, @oneOf objects exactly one
// non-null field, and that field, when a variable, a variable of a non-null type).
#include <unordered_map>

#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/language/suggest.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Why a literal does not parse as a scalar or enum, or empty when it does: the type's own error, which is
// reported as it is. Scalars of the schema's own accept any literal: their meaning is the resolvers'.
std::string LiteralError(const Type& type, const ast::Value& node) {
  using K = ast::ValueKind;
  if (type.kind == TypeKind::kEnum) {
    const std::string printed = Print(node);
    if (node.kind != K::kEnum) {
      return "Enum " + Quote(type.name) + " cannot represent non-enum value: " + printed + "." +
             EnumHint(type, printed);
    }
    if (type.FindEnumValue(node.text) == nullptr)
      return "Value " + Quote(printed) + " does not exist in " + Quote(type.name) + " enum." +
             EnumHint(type, printed);
    return {};
  }
  if (!type.built_in) return {};
  if (type.name == "Int") {
    if (node.kind != K::kInt) return "Int cannot represent non-integer value: " + Print(node);
    if (!FitsInt32(node.text))
      return "Int cannot represent non 32-bit signed integer value: " + std::string(node.text);
  } else if (type.name == "Float") {
    if (node.kind != K::kInt && node.kind != K::kFloat)
      return "Float cannot represent non numeric value: " + Print(node);
  } else if (type.name == "String") {
    if (node.kind != K::kString) return "String cannot represent a non string value: " + Print(node);
  } else if (type.name == "Boolean") {
    if (node.kind != K::kBoolean) return "Boolean cannot represent a non boolean value: " + Print(node);
  } else if (type.name == "ID") {
    if (node.kind != K::kString && node.kind != K::kInt)
      return "ID cannot represent a non-string and non-integer value: " + Print(node);
  }
  return {};
}

class ValuesOfCorrectType : public Rule {
 public:
  using Rule::Rule;
  void EnterValue(const ast::Value& value) override {
    if (skip_ != nullptr) return;
    const TypeRef type = info().input_type();
    switch (value.kind) {
      case ast::ValueKind::kVariable:
        return;
      case ast::ValueKind::kNull:
        if (!type.empty() && type.IsNonNull())
          Report("Expected value of type " + Quote(type.ToString()) + ", found null.", {At(value.loc)});
        return;
      case ast::ValueKind::kList:
        // A list for a list type is checked item by item; anything else is checked (or not) here alone.
        if (type.empty() || !type.Nullable().IsList()) {
          CheckLeaf(value, type);
          skip_ = &value;
        }
        return;
      case ast::ValueKind::kObject:
        if (type.empty() || type.named()->kind != TypeKind::kInputObject) {
          CheckLeaf(value, type);
          skip_ = &value;
          return;
        }
        CheckObject(value, *type.named());
        return;
      default:
        CheckLeaf(value, type);
        return;
    }
  }
  void LeaveValue(const ast::Value& value) override {
    if (skip_ == &value) skip_ = nullptr;
  }
  // The variables of the operation entered last; fragments after it see them too, as in the reference
  // implementation.
  void EnterOperation(const ast::OperationDefinition&) override { variables_.clear(); }
  bool EnterVariableDefinition(const ast::VariableDefinition& definition) override {
    variables_[definition.variable.value] = &definition;
    return true;
  }
  void EnterObjectField(const ast::ObjectField& field) override {
    if (skip_ != nullptr || !info().input_type().empty()) return;
    const TypeRef parent = info().parent_input_type();
    if (parent.empty() || parent.named()->kind != TypeKind::kInputObject) return;
    Report("Field " + Quote(field.name.value) + " is not defined by type " + Quote(parent.named()->name) +
               "." + DidYouMean(SuggestionList(field.name.value, InputFieldNames(*parent.named()))),
           {At(field.loc)});
  }

 private:
  void CheckLeaf(const ast::Value& value, TypeRef type) {
    if (type.empty()) return;
    const Type& named = *type.named();
    if (!named.IsLeaf()) {
      Report("Expected value of type " + Quote(type.ToString()) + ", found " + Print(value) + ".",
             {At(value.loc)});
      return;
    }
    std::string error = LiteralError(named, value);
    if (!error.empty()) Report(std::move(error), {At(value.loc)});
  }

  void CheckObject(const ast::Value& value, const Type& type) {
    // A repeated name counts once (UniqueInputFieldNames reports it); the last one stands.
    std::unordered_map<std::string_view, const ast::Value*> given;
    for (const auto& field : value.fields) given[field.name.value] = field.value;
    for (const auto& field : type.input_fields) {
      if (field.required() && !given.contains(field.name)) {
        Report("Field " + Quote(std::string(type.name) + "." + std::string(field.name)) +
                   " of required type " + Quote(field.type.ToString()) + " was not provided.",
               {At(value.loc)});
      }
    }
    if (!type.is_one_of) return;
    if (given.size() != 1) {
      Report("OneOf Input Object " + Quote(type.name) + " must specify exactly one key.", {At(value.loc)});
      return;
    }
    const auto& [name, field_value] = *given.begin();
    if (field_value->kind == ast::ValueKind::kNull) {
      Report("Field " + Quote(std::string(type.name) + "." + std::string(name)) + " must be non-null.",
             {At(value.loc)});
    } else if (field_value->kind == ast::ValueKind::kVariable) {
      // A nullable variable could leave the object without its one field.
      auto it = variables_.find(field_value->text);
      if (it != variables_.end() && it->second->type->kind != ast::Type::Kind::kNonNull)
        Report("Variable " + Quote(field_value->text) +
                   " must be non-nullable to be used for OneOf Input Object " + Quote(type.name) + ".",
               {At(value.loc)});
    }
  }

  const ast::Value* skip_ = nullptr;
  std::unordered_map<std::string_view, const ast::VariableDefinition*> variables_;
};

}  // namespace

std::unique_ptr<Rule> NewValuesOfCorrectType(ValidationContext& context) {
  return std::make_unique<ValuesOfCorrectType>(context);
}

}  // namespace platform::graphql::validation
