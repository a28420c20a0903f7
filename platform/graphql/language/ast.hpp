#pragma once
// The syntax tree of a GraphQL document. A parsed Document owns its source text and an arena that holds
// every node; nodes point at each other and at the text, never change after parsing, and are safe to read
// from many threads at once. Lists are spans; an absent optional child is a null pointer or an empty Name.
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/graphql/language/source.hpp"

namespace platform::graphql::ast {

// Byte offsets [start, end) into the source body, and the line and column of start.
struct Location {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  [[nodiscard]] SourceLocation position() const { return {line, column}; }
};

struct Name {
  std::string_view value;  // empty when the name is absent (an optional alias or operation name)
  Location loc;
  [[nodiscard]] bool present() const { return !value.empty(); }
};

// ---- Values ----------------------------------------------------------------------------------------------

enum class ValueKind : uint8_t { kVariable, kInt, kFloat, kString, kBoolean, kNull, kEnum, kList, kObject };

struct ObjectField;

struct Value {
  ValueKind kind = ValueKind::kNull;
  bool boolean = false;  // kBoolean
  bool block = false;    // kString written as a block string
  Location loc;
  // kVariable: the name without "$"; kInt, kFloat: the literal as written; kString: the decoded text;
  // kEnum: the name.
  std::string_view text;
  std::span<const Value* const> items;  // kList
  std::span<const ObjectField> fields;  // kObject, in written order
};

struct ObjectField {
  Name name;
  const Value* value = nullptr;
  Location loc;
};

struct Argument {
  Name name;
  const Value* value = nullptr;
  Location loc;
};

struct Directive {
  Name name;
  std::span<const Argument> arguments;
  Location loc;
  [[nodiscard]] const Argument* FindArgument(std::string_view argument_name) const {
    for (const auto& argument : arguments) {
      if (argument.name.value == argument_name) return &argument;
    }
    return nullptr;
  }
};

// ---- Type references -------------------------------------------------------------------------------------

struct Type {
  enum class Kind : uint8_t { kNamed, kList, kNonNull };
  Kind kind = Kind::kNamed;
  Name name;                      // kNamed
  const Type* of_type = nullptr;  // kList, kNonNull
  Location loc;
  // The name at the core of the wrappers.
  [[nodiscard]] const Name& NamedType() const {
    const Type* t = this;
    while (t->kind != Kind::kNamed) t = t->of_type;
    return t->name;
  }
};

// ---- Selections ------------------------------------------------------------------------------------------

enum class SelectionKind : uint8_t { kField, kFragmentSpread, kInlineFragment };

struct SelectionSet;

struct Selection {
  SelectionKind kind;
  Location loc;
  template <class T>
  [[nodiscard]] const T* As() const {
    return kind == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  explicit Selection(SelectionKind k) : kind(k) {}
};

struct Field : Selection {
  static constexpr SelectionKind kKind = SelectionKind::kField;
  Field() : Selection(kKind) {}
  Name alias;  // absent when the field has no alias
  Name name;
  std::span<const Argument> arguments;
  std::span<const Directive> directives;
  const SelectionSet* selection_set = nullptr;
  // The key of the field in a response: the alias when there is one, else the name.
  [[nodiscard]] std::string_view response_name() const { return alias.present() ? alias.value : name.value; }
  [[nodiscard]] const Argument* FindArgument(std::string_view argument_name) const {
    for (const auto& argument : arguments) {
      if (argument.name.value == argument_name) return &argument;
    }
    return nullptr;
  }
};

struct FragmentSpread : Selection {
  static constexpr SelectionKind kKind = SelectionKind::kFragmentSpread;
  FragmentSpread() : Selection(kKind) {}
  Name name;
  std::span<const Directive> directives;
};

struct InlineFragment : Selection {
  static constexpr SelectionKind kKind = SelectionKind::kInlineFragment;
  InlineFragment() : Selection(kKind) {}
  const Type* type_condition = nullptr;  // a kNamed type, or null
  std::span<const Directive> directives;
  const SelectionSet* selection_set = nullptr;
};

struct SelectionSet {
  std::span<const Selection* const> selections;
  Location loc;
};

// ---- Definitions -----------------------------------------------------------------------------------------

enum class OperationType : uint8_t { kQuery, kMutation, kSubscription };
// "query", "mutation", "subscription".
[[nodiscard]] std::string_view OperationTypeName(OperationType operation);

enum class DefinitionKind : uint8_t { kOperation, kFragment, kSchema, kType, kDirective };

struct Definition {
  DefinitionKind kind;
  Location loc;
  [[nodiscard]] bool executable() const {
    return kind == DefinitionKind::kOperation || kind == DefinitionKind::kFragment;
  }
  template <class T>
  [[nodiscard]] const T* As() const {
    return kind == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  explicit Definition(DefinitionKind k) : kind(k) {}
};

struct VariableDefinition {
  Name variable;      // the name without "$"; its location covers "$name"
  Location name_loc;  // the name alone
  const Type* type = nullptr;
  const Value* default_value = nullptr;  // constant, or null
  std::span<const Directive> directives;
  Location loc;
};

struct OperationDefinition : Definition {
  static constexpr DefinitionKind kKind = DefinitionKind::kOperation;
  OperationDefinition() : Definition(kKind) {}
  OperationType operation = OperationType::kQuery;
  Name name;  // absent for anonymous operations and the shorthand form
  std::span<const VariableDefinition> variables;
  std::span<const Directive> directives;
  const SelectionSet* selection_set = nullptr;
};

struct FragmentDefinition : Definition {
  static constexpr DefinitionKind kKind = DefinitionKind::kFragment;
  FragmentDefinition() : Definition(kKind) {}
  Name name;
  const Type* type_condition = nullptr;  // kNamed
  std::span<const Directive> directives;
  const SelectionSet* selection_set = nullptr;
};

struct OperationTypeDefinition {
  OperationType operation = OperationType::kQuery;
  const Type* type = nullptr;  // kNamed
  Location loc;
};

// "schema { ... }" and "extend schema ...".
struct SchemaDefinition : Definition {
  static constexpr DefinitionKind kKind = DefinitionKind::kSchema;
  SchemaDefinition() : Definition(kKind) {}
  bool extension = false;
  const Value* description = nullptr;  // a kString, or null
  std::span<const Directive> directives;
  std::span<const OperationTypeDefinition> operation_types;
};

// An argument of a field or directive, or a field of an input object.
struct InputValueDefinition {
  const Value* description = nullptr;
  Name name;
  const Type* type = nullptr;
  const Value* default_value = nullptr;  // constant, or null
  std::span<const Directive> directives;
  Location loc;
};

struct FieldDefinition {
  const Value* description = nullptr;
  Name name;
  std::span<const InputValueDefinition> arguments;
  const Type* type = nullptr;
  std::span<const Directive> directives;
  Location loc;
};

struct EnumValueDefinition {
  const Value* description = nullptr;
  Name name;
  std::span<const Directive> directives;
  Location loc;
};

enum class TypeDefinitionKind : uint8_t { kScalar, kObject, kInterface, kUnion, kEnum, kInputObject };

// Every named type definition and type extension; only the lists of its kind are filled.
struct TypeDefinition : Definition {
  static constexpr DefinitionKind kKind = DefinitionKind::kType;
  TypeDefinition() : Definition(kKind) {}
  TypeDefinitionKind type_kind = TypeDefinitionKind::kScalar;
  bool extension = false;
  const Value* description = nullptr;  // never set on extensions
  Name name;
  std::span<const Directive> directives;
  std::span<const Type* const> interfaces;             // object, interface
  std::span<const FieldDefinition> fields;             // object, interface
  std::span<const Type* const> members;                // union
  std::span<const EnumValueDefinition> values;         // enum
  std::span<const InputValueDefinition> input_fields;  // input object
};

struct DirectiveDefinition : Definition {
  static constexpr DefinitionKind kKind = DefinitionKind::kDirective;
  DirectiveDefinition() : Definition(kKind) {}
  const Value* description = nullptr;
  Name name;
  std::span<const InputValueDefinition> arguments;
  bool repeatable = false;
  std::span<const Name> locations;  // each a valid location name
};

// ---- Document --------------------------------------------------------------------------------------------

class Document {
 public:
  explicit Document(Source source);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  [[nodiscard]] const Source& source() const { return source_; }
  [[nodiscard]] std::span<const Definition* const> definitions() const { return definitions_; }
  [[nodiscard]] std::span<const OperationDefinition* const> operations() const { return operations_; }
  // The first fragment of that name, or null.
  [[nodiscard]] const FragmentDefinition* FindFragment(std::string_view name) const;

 private:
  friend class DocumentBuilder;
  Source source_;
  std::pmr::monotonic_buffer_resource arena_;
  std::span<const Definition* const> definitions_;
  std::span<const OperationDefinition* const> operations_;
  std::unordered_map<std::string_view, const FragmentDefinition*> fragments_;
};

}  // namespace platform::graphql::ast
