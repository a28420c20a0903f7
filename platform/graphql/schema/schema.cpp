/*
 * Answers questions about a loaded schema: lookups by name, comparison of type references,
 * subtyping and two helpers for input errors. A TypeRef pairs a syntax node, which carries the
 * list and non-null wrappers, with the named type at its core; the comparisons peel the wrappers
 * from the node and then compare the named types by address. That works because a schema holds one
 * Type object per name, so types of different schemas don't match. The lookups rely on indexes
 * that must be filled before use, and return null for an unknown name.
 */
#include "platform/graphql/schema/schema.hpp"

#include <algorithm>
#include <charconv>

#include "platform/graphql/language/suggest.hpp"

namespace platform::graphql {

std::string_view TypeKindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::kScalar:
      return "SCALAR";
    case TypeKind::kObject:
      return "OBJECT";
    case TypeKind::kInterface:
      return "INTERFACE";
    case TypeKind::kUnion:
      return "UNION";
    case TypeKind::kEnum:
      return "ENUM";
    case TypeKind::kInputObject:
      return "INPUT_OBJECT";
  }
  return "SCALAR";
}

std::string TypeRef::ToString() const {
  if (node_ == nullptr) return {};
  switch (node_->kind) {
    case ast::Type::Kind::kNamed:
      return std::string(node_->name.value);
    case ast::Type::Kind::kList:
      // Each level adds its own mark around the inner text: for [String!]! the named core gives
      // "String", then "String!", "[String!]" and "[String!]!".
      return "[" + OfType().ToString() + "]";
    case ast::Type::Kind::kNonNull:
      return OfType().ToString() + "!";
  }
  return {};
}

bool operator==(const TypeRef& a, const TypeRef& b) {
  const ast::Type* x = a.node_;
  const ast::Type* y = b.node_;
  if (x == nullptr || y == nullptr) return x == y;
  // Stops at the first differing wrapper or at a name: [String!] and [String] agree on the list,
  // then differ as non-null against named.
  while (x->kind == y->kind && x->kind != ast::Type::Kind::kNamed) {
    x = x->of_type;
    y = y->of_type;
  }
  if (x->kind != y->kind) return false;
  // A resolved reference never equals an unresolved one, even with the same spelling; names decide
  // only when neither is resolved.
  if (a.named_ != nullptr || b.named_ != nullptr) return a.named_ == b.named_;
  return x->name.value == y->name.value;
}

namespace {

// A linear scan; with duplicate names the first one wins.
template <class T>
const T* FindByName(const std::vector<T>& items, std::string_view name) {
  for (const auto& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// The index stores positions, not pointers, so it must be rebuilt if items are reordered or
// removed.
template <class T>
const T* FindIndexed(const std::unordered_map<std::string_view, uint32_t>& index, const std::vector<T>& items,
                     std::string_view name) {
  auto it = index.find(name);
  return it == index.end() ? nullptr : &items[it->second];
}

}  // namespace

const InputValue* Field::FindArgument(std::string_view argument_name) const {
  return FindByName(arguments, argument_name);
}

const Field* Type::FindField(std::string_view field_name) const {
  return FindIndexed(field_index_, fields, field_name);
}

const EnumValue* Type::FindEnumValue(std::string_view value_name) const {
  return FindIndexed(value_index_, enum_values, value_name);
}

const InputValue* Type::FindInputField(std::string_view field_name) const {
  return FindIndexed(input_index_, input_fields, field_name);
}

const InputValue* DirectiveDefinition::FindArgument(std::string_view argument_name) const {
  return FindByName(arguments, argument_name);
}

bool DirectiveDefinition::HasLocation(DirectiveLocation location) const {
  return std::find(locations.begin(), locations.end(), location) != locations.end();
}

const Type* Schema::FindType(std::string_view name) const {
  auto it = types_by_name_.find(name);
  return it == types_by_name_.end() ? nullptr : it->second;
}

const DirectiveDefinition* Schema::FindDirective(std::string_view name) const {
  auto it = directives_by_name_.find(name);
  return it == directives_by_name_.end() ? nullptr : it->second;
}

const Type* Schema::RootType(ast::OperationType operation) const {
  switch (operation) {
    case ast::OperationType::kQuery:
      return query_;
    case ast::OperationType::kMutation:
      return mutation_;
    case ast::OperationType::kSubscription:
      return subscription_;
  }
  return nullptr;
}

bool Schema::IsSubType(const Type& abstract, const Type& maybe_sub) const {
  // For an interface the set also holds the interfaces below it, which possible_types leaves out.
  return abstract.sub_types_.contains(&maybe_sub);
}

// The order of the checks matters: non-null is settled before lists, and lists before names.
// [Dog!]! fits [Animal] by dropping the outer mark, entering both lists, dropping the inner mark
// and asking whether Dog is below Animal. [Dog] doesn't fit [Dog!], as a null item could get
// through.
bool Schema::IsTypeSubTypeOf(TypeRef sub, TypeRef super) const {
  if (sub.empty() || super.empty()) return false;
  if (super.IsNonNull()) return sub.IsNonNull() && IsTypeSubTypeOf(sub.OfType(), super.OfType());
  if (sub.IsNonNull()) return IsTypeSubTypeOf(sub.OfType(), super);
  if (super.IsList()) return sub.IsList() && IsTypeSubTypeOf(sub.OfType(), super.OfType());
  if (sub.IsList()) return false;
  const Type* a = sub.named();
  const Type* b = super.named();
  // An unresolved name fits nothing, not even itself, unlike in operator==.
  if (a == nullptr || b == nullptr) return false;
  if (a == b) return true;
  return b->IsAbstract() && (a->kind == TypeKind::kObject || a->kind == TypeKind::kInterface) &&
         IsSubType(*b, *a);
}

std::string EnumHint(const Type& type, std::string_view text) {
  std::vector<std::string_view> names;
  for (const auto& value : type.enum_values) names.push_back(value.name);
  return DidYouMean(SuggestionList(text, names), "the enum value");
}

bool FitsInt32(std::string_view text) {
  int32_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Both tests are needed: "2147483648" fails as out of range, while "1.5" parses as 1 but stops
  // at the point. Empty text fails too.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace platform::graphql
