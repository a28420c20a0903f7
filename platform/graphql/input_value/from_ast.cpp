/*
 * Converts a literal of the syntax tree into a runtime value, recursing through lists and objects.
 * The recursion reports an absent variable as an empty optional, and the enclosing list or object
 * decides what becomes of it. The overload over a ValueObject wraps it in a lookup and takes the
 * same path.
 */
#include "platform/graphql/input_value/from_ast.hpp"

#include <unordered_map>

namespace platform::graphql {

std::optional<Value> ValueFromAst(const ast::Value& node, const VariableLookup& variables) {
  switch (node.kind) {
    case ast::ValueKind::kVariable: {
      // The lookup may be an empty std::function, and calling that would throw.
      const Value* found = variables ? variables(node.text) : nullptr;
      if (found == nullptr) return std::nullopt;
      return *found;
    }
    case ast::ValueKind::kInt:
      return Value::Int(std::string(node.text));
    case ast::ValueKind::kFloat:
      return Value::Float(std::string(node.text));
    case ast::ValueKind::kString:
      return Value::String(std::string(node.text));
    case ast::ValueKind::kBoolean:
      return Value::Boolean(node.boolean);
    case ast::ValueKind::kNull:
      return Value::Null();
    case ast::ValueKind::kEnum:
      return Value::Enum(std::string(node.text));
    case ast::ValueKind::kList: {
      ValueList items;
      items.reserve(node.items.size());
      for (const auto* item : node.items) {
        auto value = ValueFromAst(*item, variables);
        // The null holds the position: [1, $x, 3] without x becomes [1, null, 3].
        items.push_back(value ? std::move(*value) : Value::Null());
      }
      return Value::List(std::move(items));
    }
    case ast::ValueKind::kObject: {
      // A repeated name keeps its first place and its last value; an index keeps that linear.
      ValueObject fields;
      std::unordered_map<std::string_view, size_t> index;
      for (const auto& field : node.fields) {
        auto value = ValueFromAst(*field.value, variables);
        // Skipping before the index is touched lets an earlier value stand: {a: 1, a: $x} without
        // x gives a = 1.
        if (!value) continue;
        // fields.size() is the place a new name will take. For {a: 1, b: 2, a: 3} the third
        // emplace finds a at 0, and the result is {a: 3, b: 2}.
        auto [it, inserted] = index.emplace(field.name.value, fields.size());
        if (inserted) {
          fields.Append(std::string(field.name.value), std::move(*value));
        } else {
          (fields.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(*value);
        }
      }
      return Value::Object(std::move(fields));
    }
  }
  return std::nullopt;
}

std::optional<Value> ValueFromAst(const ast::Value& node, const ValueObject& variables) {
  return ValueFromAst(node, [&variables](std::string_view name) { return variables.Find(name); });
}

}  // namespace platform::graphql
