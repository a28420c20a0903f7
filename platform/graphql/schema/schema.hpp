#pragma once
// The type system of a loaded schema. Everything here is read-only after loading and safe to share
// between threads; names, descriptions and syntax nodes point into the documents the schema keeps.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/graphql/input_value/value.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/directive_location.hpp"

namespace platform::graphql {

enum class TypeKind : uint8_t { kScalar, kObject, kInterface, kUnion, kEnum, kInputObject };
// "SCALAR", "OBJECT", "INTERFACE", "UNION", "ENUM", "INPUT_OBJECT".
[[nodiscard]] std::string_view TypeKindName(TypeKind kind);

struct Type;

// A reference to a type as written: a named type wrapped in lists and non-null marks. It is a view over
// the syntax node it was written as, plus the named type it resolved to (null when the name is unknown),
// so it costs nothing to copy; the node must outlive it.
class TypeRef {
 public:
  TypeRef() = default;
  TypeRef(const ast::Type* node, const Type* named) : node_(node), named_(named) {}

  [[nodiscard]] bool empty() const { return node_ == nullptr; }
  [[nodiscard]] bool IsNonNull() const { return node_->kind == ast::Type::Kind::kNonNull; }
  [[nodiscard]] bool IsList() const { return node_->kind == ast::Type::Kind::kList; }
  [[nodiscard]] bool IsNamed() const { return node_->kind == ast::Type::Kind::kNamed; }
  // The wrapped reference of a list or non-null reference.
  [[nodiscard]] TypeRef OfType() const { return {node_->of_type, named_}; }
  // Without an outer non-null mark.
  [[nodiscard]] TypeRef Nullable() const { return IsNonNull() ? OfType() : *this; }
  // The named type at the core; null when its name is not a type of the schema.
  [[nodiscard]] const Type* named() const { return named_; }
  [[nodiscard]] std::string_view name() const { return node_->NamedType().value; }
  [[nodiscard]] const ast::Type* node() const { return node_; }
  // "[String!]!".
  [[nodiscard]] std::string ToString() const;

  // Same wrappers around the same named type.
  friend bool operator==(const TypeRef& a, const TypeRef& b);

 private:
  const ast::Type* node_ = nullptr;
  const Type* named_ = nullptr;
};

// An argument of a field or directive, or a field of an input object.
struct InputValue {
  std::string_view name;
  std::optional<std::string_view> description;
  TypeRef type;
  const ast::Value* default_literal = nullptr;  // as written, or null when there is no default
  std::optional<Value> default_value;           // the literal as a value, not yet coerced to type
  bool deprecated = false;
  std::string_view deprecation_reason;
  std::span<const ast::Directive> directives;
  const ast::InputValueDefinition* definition = nullptr;

  // Non-null without a default: the caller must give it.
  [[nodiscard]] bool required() const { return type.IsNonNull() && default_literal == nullptr; }
};

struct Field {
  std::string_view name;
  std::optional<std::string_view> description;
  std::vector<InputValue> arguments;
  TypeRef type;
  bool deprecated = false;
  std::string_view deprecation_reason;
  std::span<const ast::Directive> directives;
  const ast::FieldDefinition* definition = nullptr;
  // __schema and __type on the query type (and the shared __typename): introspection lists leave them out.
  bool introspection = false;

  [[nodiscard]] const InputValue* FindArgument(std::string_view argument_name) const;
};

struct EnumValue {
  std::string_view name;
  std::optional<std::string_view> description;
  bool deprecated = false;
  std::string_view deprecation_reason;
  std::span<const ast::Directive> directives;
  const ast::EnumValueDefinition* definition = nullptr;
};

// A named type. Only the members of its kind are filled; lists keep the declared order (definition
// first, then extensions in source order).
struct Type {
  TypeKind kind = TypeKind::kScalar;
  std::string_view name;
  std::optional<std::string_view> description;
  bool built_in = false;  // from a built-in source (the prelude)
  const ast::TypeDefinition* definition = nullptr;
  std::vector<const ast::TypeDefinition*> extensions;
  std::vector<const ast::Directive*> directives;  // of the definition, then of each extension

  std::vector<Field> fields;                // object, interface
  std::vector<const Type*> interfaces;      // object, interface
  std::vector<const Type*> possible_types;  // union: its members; interface: the objects implementing it
  std::vector<EnumValue> enum_values;       // enum
  std::vector<InputValue> input_fields;     // input object
  bool is_one_of = false;                   // input object marked @oneOf
  std::optional<std::string_view> specified_by_url;  // scalar

  [[nodiscard]] const Field* FindField(std::string_view field_name) const;
  [[nodiscard]] const EnumValue* FindEnumValue(std::string_view value_name) const;
  [[nodiscard]] const InputValue* FindInputField(std::string_view field_name) const;

  [[nodiscard]] bool IsComposite() const {
    return kind == TypeKind::kObject || kind == TypeKind::kInterface || kind == TypeKind::kUnion;
  }
  [[nodiscard]] bool IsAbstract() const { return kind == TypeKind::kInterface || kind == TypeKind::kUnion; }
  [[nodiscard]] bool IsLeaf() const { return kind == TypeKind::kScalar || kind == TypeKind::kEnum; }
  [[nodiscard]] bool IsInput() const { return IsLeaf() || kind == TypeKind::kInputObject; }
  [[nodiscard]] bool IsOutput() const { return kind != TypeKind::kInputObject; }

 private:
  friend class SchemaBuilder;
  friend class Schema;
  std::unordered_map<std::string_view, uint32_t> field_index_;
  std::unordered_map<std::string_view, uint32_t> value_index_;
  std::unordered_map<std::string_view, uint32_t> input_index_;
  std::unordered_set<const Type*> sub_types_;  // abstract types: the objects and interfaces below them
};

struct DirectiveDefinition {
  std::string_view name;
  std::optional<std::string_view> description;
  std::vector<InputValue> arguments;
  std::vector<DirectiveLocation> locations;
  bool repeatable = false;
  bool built_in = false;
  const ast::DirectiveDefinition* definition = nullptr;

  [[nodiscard]] const InputValue* FindArgument(std::string_view argument_name) const;
  [[nodiscard]] bool HasLocation(DirectiveLocation location) const;
};

class Schema {
 public:
  Schema() = default;
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // Declaration order: the built-in types of the prelude first, then the given sources in order.
  [[nodiscard]] std::span<const Type* const> types() const { return type_list_; }
  [[nodiscard]] const Type* FindType(std::string_view name) const;
  // Declaration order: the built-in directives first.
  [[nodiscard]] std::span<const DirectiveDefinition* const> directives() const { return directive_list_; }
  [[nodiscard]] const DirectiveDefinition* FindDirective(std::string_view name) const;

  [[nodiscard]] const Type* query_type() const { return query_; }
  [[nodiscard]] const Type* mutation_type() const { return mutation_; }
  [[nodiscard]] const Type* subscription_type() const { return subscription_; }
  [[nodiscard]] const Type* RootType(ast::OperationType operation) const;
  [[nodiscard]] std::optional<std::string_view> description() const { return description_; }
  [[nodiscard]] std::span<const ast::Directive* const> schema_directives() const {
    return schema_directives_;
  }

  // The implicit __typename: String! of every composite type (not listed in any type's fields).
  [[nodiscard]] const Field& typename_field() const { return *typename_field_; }

  // True when maybe_sub is a possible type of the abstract type: a member of the union, or an object or
  // interface that implements the interface.
  [[nodiscard]] bool IsSubType(const Type& abstract, const Type& maybe_sub) const;
  // Type-reference compatibility: may a value of sub stand where super is expected.
  [[nodiscard]] bool IsTypeSubTypeOf(TypeRef sub, TypeRef super) const;
  // A reference written in a document, resolved against this schema (named() is null for unknown names).
  [[nodiscard]] TypeRef Resolve(const ast::Type& node) const {
    return {&node, FindType(node.NamedType().value)};
  }

  // The parsed sources, prelude first; the schema's views point into them.
  [[nodiscard]] std::span<const std::shared_ptr<const ast::Document>> documents() const { return documents_; }

 private:
  friend class SchemaBuilder;
  std::vector<std::shared_ptr<const ast::Document>> documents_;
  std::vector<std::unique_ptr<Type>> owned_types_;
  std::vector<std::unique_ptr<DirectiveDefinition>> owned_directives_;
  std::vector<const Type*> type_list_;
  std::vector<const DirectiveDefinition*> directive_list_;
  std::unordered_map<std::string_view, const Type*> types_by_name_;
  std::unordered_map<std::string_view, const DirectiveDefinition*> directives_by_name_;
  const Type* query_ = nullptr;
  const Type* mutation_ = nullptr;
  const Type* subscription_ = nullptr;
  std::optional<std::string_view> description_;
  std::vector<const ast::Directive*> schema_directives_;
  std::unique_ptr<Field> typename_field_;
};

// For the errors of input literals and values, alike in validation and coercion: " Did you mean the enum
// value ...?" for a text near the enum's values (empty when none is), and whether an Int's text is a
// 32-bit integer.
[[nodiscard]] std::string EnumHint(const Type& type, std::string_view text);
[[nodiscard]] bool FitsInt32(std::string_view text);

}  // namespace platform::graphql
