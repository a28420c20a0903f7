/*
 * Renders a GraphQL schema as text, either one named type or an outline of the whole. Introspect
 * chooses between the two and joins the sections under headings; introspectType and
 * introspectInputType write a type's block, and the format functions write its lines. The schema
 * is only read and nothing is kept between calls, so the text depends on the arguments alone.
 */
#include "mcp/tools/introspect.hpp"

#include "platform/graphql/language/printer.hpp"

namespace mcp::tools {
namespace {

using platform::graphql::Schema;
using platform::graphql::Type;
using platform::graphql::TypeKind;
using platform::graphql::Value;

// Writes no line at all when the description is absent or empty.
void AppendDescription(std::string& out, const std::optional<std::string_view>& description) {
  if (description && !description->empty()) out.append("Description: ").append(*description).append("\n");
}

// The heading appears even for a type without fields; its leading newline leaves a blank line
// after what came before.
void AppendFields(std::string& out, const Type& type) {
  out.append("\nFields:\n");
  for (const auto& field : type.fields) out.append(formatField(field));
}

}  // namespace

// Null arguments, or a typeName that is missing, empty or not a text, lead to the outline and not
// to an error. An unknown name is answered with the "not found" text.
CallToolResult Introspect(const platform::Context&, const Schema& schema,
                          const platform::graphql::ValueObject* arguments) {
  if (arguments != nullptr) {
    const Value* name = arguments->Find("typeName");
    if (name != nullptr && name->kind() == Value::Kind::kString && !name->text().empty()) {
      return TextResult(introspectType(schema, name->text()));
    }
  }
  std::string out = "# KUV GraphQL Schema Overview\n\n";
  // The roots come first, in this fixed order. They are looked up by name, so a schema without a
  // Subscription type shows "Type 'Subscription' not found" under that heading.
  for (std::string_view root : {"Query", "Mutation", "Subscription"}) {
    out.append("## ").append(root).append(" Type\n");
    out.append(introspectType(schema, root)).append("\n");
  }
  // GraphQL reserves names starting with two underscores for its introspection system.
  auto hidden = [](std::string_view name) { return name.starts_with("__"); };
  out.append("## Object Types\n");
  for (const Type* type : schema.types()) {
    // Interfaces, enums, unions and scalars get no section in the outline; they can be asked for
    // by typeName.
    if (type->kind != TypeKind::kObject || hidden(type->name)) continue;
    // The roots were already written above and would otherwise appear twice.
    if (type->name == "Query" || type->name == "Mutation" || type->name == "Subscription") continue;
    out.append("### ").append(type->name).append("\n");
    out.append(introspectType(schema, type->name)).append("\n");
  }
  out.append("## Input Types\n");
  for (const Type* type : schema.types()) {
    if (type->kind != TypeKind::kInputObject || hidden(type->name)) continue;
    out.append("### ").append(type->name).append("\n");
    // Calls the input writer directly, because introspectType gives an input object one line
    // without its fields.
    out.append(introspectInputType(*type)).append("\n");
  }
  return TextResult(std::move(out));
}

std::string introspectType(const Schema& schema, std::string_view name) {
  const Type* type = schema.FindType(name);
  std::string out;
  if (type == nullptr) return out.append("Type '").append(name).append("' not found\n");
  out.append("Type: ").append(type->name);
  switch (type->kind) {
    case TypeKind::kObject:
    case TypeKind::kInterface:
      out.append(type->kind == TypeKind::kObject ? " (Object)\n" : " (Interface)\n");
      AppendDescription(out, type->description);
      AppendFields(out, *type);
      break;
    case TypeKind::kEnum:
      out.append(" (Enum)\nValues:\n");
      for (const auto& value : type->enum_values) out.append("  - ").append(value.name).append("\n");
      break;
    case TypeKind::kUnion:
      out.append(" (Union)\nMembers:\n");
      for (const Type* member : type->possible_types) out.append("  - ").append(member->name).append("\n");
      break;
    // Kinds without a case of their own, such as scalars and input objects, get just their name
    // and kind.
    default:
      out.append(" (").append(platform::graphql::TypeKindName(type->kind)).append(")\n");
  }
  return out;
}

// Does not check the kind: the caller passes input objects only, since the lines come from
// input_fields.
std::string introspectInputType(const Type& type) {
  std::string out = "Type: ";
  out.append(type.name).append(" (Input)\n");
  AppendDescription(out, type.description);
  out.append("\nFields:\n");
  for (const auto& field : type.input_fields) out.append(formatInputField(field));
  return out;
}

// A full line reads "  name(arg: T, other: U): R - description [DEPRECATED] - reason", each
// optional part dropped together with its separator.
std::string formatField(const platform::graphql::Field& field) {
  std::string out = "  ";
  out.append(field.name);
  if (!field.arguments.empty()) {
    out.push_back('(');
    for (std::size_t i = 0; i < field.arguments.size(); ++i) {
      if (i > 0) out.append(", ");
      out.append(field.arguments[i].name).append(": ").append(formatType(field.arguments[i].type));
    }
    out.push_back(')');
  }
  out.append(": ").append(formatType(field.type));
  // The root's introspection fields are the loader's, not the schema text's, and are shown bare.
  if (!field.introspection && field.description && !field.description->empty()) {
    out.append(" - ").append(*field.description);
  }
  // The mark is taken from the field's directives; others are passed over. Without a written
  // reason, "[DEPRECATED]" stands alone.
  for (const auto& directive : field.directives) {
    if (directive.name.value != "deprecated") continue;
    out.append(" [DEPRECATED]");
    if (const auto* reason = directive.FindArgument("reason");
        reason != nullptr && reason->value != nullptr) {
      // A string reason is added as its bare text; a literal of another kind goes through the
      // printer.
      const auto& literal = *reason->value;
      out.append(" - ").append(literal.kind == platform::graphql::ast::ValueKind::kString
                                   ? std::string(literal.text)
                                   : platform::graphql::Print(literal));
    }
  }
  out.push_back('\n');
  return out;
}

std::string formatInputField(const platform::graphql::InputValue& field) {
  std::string out = "  ";
  out.append(field.name).append(": ").append(formatType(field.type));
  if (field.description && !field.description->empty()) out.append(" - ").append(*field.description);
  out.push_back('\n');
  return out;
}

// An empty reference is caught first, so a field without a type still gives a readable line.
std::string formatType(const platform::graphql::TypeRef& type) {
  if (type.empty()) return "Unknown";
  return type.ToString();
}

}  // namespace mcp::tools
