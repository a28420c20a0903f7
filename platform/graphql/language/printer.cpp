/*
 * Turns syntax trees back into GraphQL text. Printer works bottom-up: a method renders its
 * children to finished strings and then arranges them, with no output stream or indentation depth
 * carried along. Nested layout arises because an enclosing block indents the complete text of its
 * children once more. Optional parts that are absent become empty strings, and Join, Wrap and
 * Block drop those together with their separators and brackets. Printing a document sends each
 * definition through Printer::Definition, while string values end in PrintString or
 * PrintBlockString.
 */
#include "platform/graphql/language/printer.hpp"

#include <vector>

namespace platform::graphql {
namespace {

// Compared with a byte count of the field's name and arguments alone; the surrounding indentation
// and the directives are not counted.
constexpr size_t kMaxLineLength = 80;

// Empty parts leave no separator behind, so callers can pass optional pieces unconditionally:
// {"type", "", "A"} with " " gives "type A". The first flag rather than the index decides on the
// separator, because leading parts may have been skipped.
std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!first) out.append(separator);
    out.append(part);
    first = false;
  }
  return out;
}

// Returns nothing at all when middle is empty, so brackets and prefixes appear only around real
// content. An empty argument list therefore prints no "()".
std::string Wrap(std::string_view start, const std::string& middle, std::string_view end = {}) {
  if (middle.empty()) return {};
  std::string out(start);
  out.append(middle).append(end);
  return out;
}

// Puts two spaces before the text and after each line break. It runs again at each enclosing
// level, so a line nested three blocks deep has passed through three times and starts with six
// spaces.
std::string Indent(const std::string& text) {
  if (text.empty()) return {};
  std::string out = "  ";
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.append("  ");
  }
  return out;
}

// With no items, or only empty ones, the result is empty rather than "{}", since both Indent and
// Wrap pass emptiness on.
std::string Block(const std::vector<std::string>& items) {
  return Wrap("{\n", Indent(Join(items, "\n")), "\n}");
}

bool HasMultiline(const std::vector<std::string>& items) {
  for (const auto& item : items) {
    if (item.find('\n') != std::string::npos) return true;
  }
  return false;
}

class Printer {
 public:
  // Recurses through lists and objects and writes them on one line. The text of numbers, enum
  // values and variables is copied as the tree holds it, without normalising; only strings are
  // escaped, in the form chosen by the block flag.
  std::string Value(const ast::Value& v) {
    switch (v.kind) {
      case ast::ValueKind::kVariable:
        return "$" + std::string(v.text);
      case ast::ValueKind::kInt:
      case ast::ValueKind::kFloat:
      case ast::ValueKind::kEnum:
        return std::string(v.text);
      case ast::ValueKind::kString:
        return v.block ? PrintBlockString(v.text) : PrintString(v.text);
      case ast::ValueKind::kBoolean:
        return v.boolean ? "true" : "false";
      case ast::ValueKind::kNull:
        return "null";
      case ast::ValueKind::kList: {
        std::vector<std::string> items;
        for (const auto* item : v.items) items.push_back(Value(*item));
        return "[" + Join(items, ", ") + "]";
      }
      case ast::ValueKind::kObject: {
        std::vector<std::string> fields;
        for (const auto& field : v.fields)
          fields.push_back(std::string(field.name.value) + ": " + Value(*field.value));
        return "{" + Join(fields, ", ") + "}";
      }
    }
    return {};
  }

  // List and non-null types are wrappers around of_type, so the innermost name is printed first
  // and the marks are added on the way out: "Int", "Int!", "[Int!]", "[Int!]!".
  std::string Type(const ast::Type& t) {
    switch (t.kind) {
      case ast::Type::Kind::kNamed:
        return std::string(t.name.value);
      case ast::Type::Kind::kList:
        return "[" + Type(*t.of_type) + "]";
      case ast::Type::Kind::kNonNull:
        return Type(*t.of_type) + "!";
    }
    return {};
  }

  // Returns the "name: value" items unjoined, because Selection may have to lay the same items out
  // twice, first on one line and then one per line.
  std::vector<std::string> Arguments(std::span<const ast::Argument> arguments) {
    std::vector<std::string> out;
    for (const auto& argument : arguments)
      out.push_back(std::string(argument.name.value) + ": " + Value(*argument.value));
    return out;
  }

  std::string Directives(std::span<const ast::Directive> directives) {
    std::vector<std::string> out;
    for (const auto& directive : directives) {
      // A directive without arguments prints as a bare "@name", since Wrap drops the parentheses
      // around an empty join.
      out.push_back("@" + std::string(directive.name.value) +
                    Wrap("(", Join(Arguments(directive.arguments), ", "), ")"));
    }
    return Join(out, " ");
  }

  std::string SelectionSet(const ast::SelectionSet* set) {
    // Null stands for a field without sub-selections; the empty result is then dropped by the Join
    // in Selection.
    if (set == nullptr) return {};
    std::vector<std::string> items;
    for (const auto* selection : set->selections) items.push_back(Selection(*selection));
    return Block(items);
  }

  // Handles the three selection kinds in turn; what is neither a field nor a fragment spread is
  // taken to be an inline fragment. SelectionSet and this method call each other, so the recursion
  // is as deep as the query is nested.
  std::string Selection(const ast::Selection& selection) {
    if (const auto* field = selection.As<ast::Field>()) {
      // Without an alias the ": " goes too, giving "name" instead of "alias: name".
      const std::string prefix =
          Wrap("", std::string(field->alias.value), ": ") + std::string(field->name.value);
      const auto arguments = Arguments(field->arguments);
      std::string line = prefix + Wrap("(", Join(arguments, ", "), ")");
      // The one-line form is built first just to measure it: 80 bytes stay on one line, 81 put
      // each argument on its own line. Newlines replace the commas there, which GraphQL treats as
      // insignificant.
      if (line.size() > kMaxLineLength) line = prefix + Wrap("(\n", Indent(Join(arguments, "\n")), "\n)");
      return Join({line, Directives(field->directives), SelectionSet(field->selection_set)}, " ");
    }
    if (const auto* spread = selection.As<ast::FragmentSpread>()) {
      return "..." + std::string(spread->name.value) + Wrap(" ", Directives(spread->directives));
    }
    const auto* inline_fragment = selection.As<ast::InlineFragment>();
    // Both the type condition and the directives are optional, so this yields "... on User { id
    // }", "... @include(if: $a) { id }" or plain "... { id }".
    return Join(
        {"...",
         inline_fragment->type_condition ? "on " + Type(*inline_fragment->type_condition) : std::string(),
         Directives(inline_fragment->directives), SelectionSet(inline_fragment->selection_set)},
        " ");
  }

  // Carries its own line break, so callers prepend it directly to a definition without a
  // separator. That break is also what HasMultiline detects in argument lists.
  std::string Description(const ast::Value* description) {
    return description ? Value(*description) + "\n" : std::string();
  }

  // Shared by arguments and input object fields, for example "limit: Int = 10 @deprecated". The
  // description stays outside the Join, which would otherwise put a space at the start of the next
  // line.
  std::string InputValue(const ast::InputValueDefinition& input) {
    return Description(input.description) +
           Join({std::string(input.name.value) + ": " + Type(*input.type),
                 input.default_value ? "= " + Value(*input.default_value) : std::string(),
                 Directives(input.directives)},
                " ");
  }

  std::string ArgumentDefinitions(std::span<const ast::InputValueDefinition> arguments) {
    std::vector<std::string> items;
    for (const auto& argument : arguments) items.push_back(InputValue(argument));
    // One described argument is enough to break the whole list onto separate lines, because its
    // description needs a line of its own. Line length plays no part here, unlike for the
    // arguments of a field.
    if (HasMultiline(items)) return Wrap("(\n", Indent(Join(items, "\n")), "\n)");
    return Wrap("(", Join(items, ", "), ")");
  }

  // Tries the definition kinds one after another and hands the remainder to TypeDefinition, which
  // relies on it being a type definition. A new kind needs its own branch before that last line.
  std::string Definition(const ast::Definition& definition) {
    if (const auto* operation = definition.As<ast::OperationDefinition>()) {
      std::vector<std::string> variables;
      for (const auto& variable : operation->variables) {
        variables.push_back(
            "$" + std::string(variable.variable.value) + ": " + Type(*variable.type) +
            (variable.default_value ? " = " + Value(*variable.default_value) : std::string()) +
            Wrap(" ", Directives(variable.directives)));
      }
      // The inner Join has an empty separator so that the name touches its variables, as in "query
      // Q($a: Int)". Without a name the outer Join supplies the space instead: "query ($a: Int)".
      const std::string prefix =
          Join({std::string(ast::OperationTypeName(operation->operation)),
                Join({std::string(operation->name.value), Wrap("(", Join(variables, ", "), ")")}, ""),
                Directives(operation->directives)},
               " ");
      // The prefix equals "query" only if there is no name, variable or directive, which is when
      // GraphQL allows the "{ ... }" shorthand. Mutations and subscriptions keep their keyword
      // even when anonymous.
      return (prefix == "query" ? std::string() : prefix + " ") + SelectionSet(operation->selection_set);
    }
    if (const auto* fragment = definition.As<ast::FragmentDefinition>()) {
      // The space after the directives belongs to Wrap's end, so it vanishes with them and just
      // one space stands before the brace.
      return "fragment " + std::string(fragment->name.value) + " on " + Type(*fragment->type_condition) +
             " " + Wrap("", Directives(fragment->directives), " ") + SelectionSet(fragment->selection_set);
    }
    if (const auto* schema = definition.As<ast::SchemaDefinition>()) {
      std::vector<std::string> operations;
      for (const auto& op : schema->operation_types) {
        operations.push_back(std::string(ast::OperationTypeName(op.operation)) + ": " + Type(*op.type));
      }
      // Extensions take no description in GraphQL. An extension that only adds directives ends
      // after them, as Block is empty without operations.
      if (schema->extension)
        return Join({"extend schema", Directives(schema->directives), Block(operations)}, " ");
      return Description(schema->description) +
             Join({"schema", Directives(schema->directives), Block(operations)}, " ");
    }
    if (const auto* directive = definition.As<ast::DirectiveDefinition>()) {
      std::vector<std::string> locations;
      for (const auto& location : directive->locations) locations.emplace_back(location.value);
      // Concatenated rather than joined because the argument list must touch the name: "directive
      // @a(x: Int) repeatable on FIELD | OBJECT".
      return Description(directive->description) + "directive @" + std::string(directive->name.value) +
             ArgumentDefinitions(directive->arguments) + (directive->repeatable ? " repeatable" : "") +
             " on " + Join(locations, " | ");
    }
    return TypeDefinition(*definition.As<ast::TypeDefinition>());
  }

  std::string TypeDefinition(const ast::TypeDefinition& type) {
    // Indexed by the numeric value of type_kind, so the order must match the enumerators of
    // TypeDefinitionKind. Reordering or extending that enum means changing this array too.
    static constexpr std::string_view kKeywords[] = {"scalar", "type", "interface", "union", "enum", "input"};
    std::string head = type.extension ? "extend " : "";
    head.append(kKeywords[static_cast<size_t>(type.type_kind)]);
    const std::string name(type.name.value);
    // The cases below append the remaining pieces in grammar order. Pieces may be empty; the final
    // Join removes them, so "type A" without fields prints no braces.
    std::vector<std::string> parts = {head, name};
    switch (type.type_kind) {
      case ast::TypeDefinitionKind::kScalar:
        parts.push_back(Directives(type.directives));
        break;
      case ast::TypeDefinitionKind::kObject:
      case ast::TypeDefinitionKind::kInterface: {
        std::vector<std::string> interfaces;
        for (const auto* interface : type.interfaces) interfaces.push_back(Type(*interface));
        std::vector<std::string> fields;
        for (const auto& field : type.fields) {
          // Name, arguments and type are concatenated without spaces between name and parenthesis,
          // giving "users(first: Int): [User]". The directives bring their own leading space.
          fields.push_back(Description(field.description) + std::string(field.name.value) +
                           ArgumentDefinitions(field.arguments) + ": " + Type(*field.type) +
                           Wrap(" ", Directives(field.directives)));
        }
        parts.push_back(Wrap("implements ", Join(interfaces, " & ")));
        parts.push_back(Directives(type.directives));
        parts.push_back(Block(fields));
        break;
      }
      case ast::TypeDefinitionKind::kUnion: {
        std::vector<std::string> members;
        for (const auto* member : type.members) members.push_back(Type(*member));
        // Directives come before the members in a union: "union U @d = A | B". With no members the
        // "= " is dropped as well.
        parts.push_back(Directives(type.directives));
        parts.push_back(Wrap("= ", Join(members, " | ")));
        break;
      }
      case ast::TypeDefinitionKind::kEnum: {
        std::vector<std::string> values;
        for (const auto& value : type.values) {
          values.push_back(Description(value.description) +
                           Join({std::string(value.name.value), Directives(value.directives)}, " "));
        }
        parts.push_back(Directives(type.directives));
        parts.push_back(Block(values));
        break;
      }
      case ast::TypeDefinitionKind::kInputObject: {
        std::vector<std::string> fields;
        for (const auto& field : type.input_fields) fields.push_back(InputValue(field));
        parts.push_back(Directives(type.directives));
        parts.push_back(Block(fields));
        break;
      }
    }
    return Description(type.description) + Join(parts, " ");
  }
};

// Line breaks are deliberately not included: PrintBlockString asks this about the first character
// of a line, where only spaces and tabs count as indentation.
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Definitions are separated by one blank line. The shorthand decision is made here and not in
// Printer::Definition, because it depends on the preceding definition: after "type Foo", the text
// "{ a }" becomes "query { a }". As the first definition, or after an executable one, it stays
// short.
std::string Print(const ast::Document& document) {
  Printer printer;
  std::vector<std::string> definitions;
  const ast::Definition* previous = nullptr;
  for (const auto* definition : document.definitions()) {
    std::string text = printer.Definition(*definition);
    // After a type definition without a body, a shorthand query's "{" would read as that body.
    if (!text.empty() && text[0] == '{' && previous != nullptr && !previous->executable()) text = "query " + text;
    definitions.push_back(std::move(text));
    previous = definition;
  }
  return Join(definitions, "\n\n");
}

std::string Print(const ast::Value& value) { return Printer().Value(value); }
std::string Print(const ast::Type& type) { return Printer().Type(type); }
std::string Print(const ast::SelectionSet& selection_set) { return Printer().SelectionSet(&selection_set); }

std::string PrintString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out.append("\\\"");
        continue;
      case '\\':
        out.append("\\\\");
        continue;
      case '\b':
        out.append("\\b");
        continue;
      case '\f':
        out.append("\\f");
        continue;
      case '\n':
        out.append("\\n");
        continue;
      case '\r':
        out.append("\\r");
        continue;
      case '\t':
        out.append("\\t");
        continue;
      default:
        break;
    }
    // 0x100 lies above any byte value and so means that no escape is needed; zero could not serve,
    // since it is itself a control character.
    uint32_t control = 0x100;
    if (c < 0x20 || c == 0x7F) {
      control = c;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      control = static_cast<unsigned char>(text[++i]);  // U+0080..U+009F
    }
    if (control != 0x100) {
      out.append("\\u00");
      out.push_back(kHex[control >> 4]);
      out.push_back(kHex[control & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

// Escapes the text first, then decides from its line structure where line breaks must be added so
// that reading the literal gives back the content. Block string readers strip common indentation
// and blank outer lines, which makes added breaks harmless in some places and required in others.
std::string PrintBlockString(std::string_view value) {
  std::string escaped;
  for (size_t i = 0; i < value.size(); ++i) {
    // Only a full run of three quotes is escaped, taken from the left: four quotes become \"""
    // followed by a single one. Near the end compare sees fewer than three characters and cannot
    // match.
    if (value.compare(i, 3, "\"\"\"") == 0) {
      escaped.append("\\\"\"\"");
      i += 2;
    } else {
      escaped.push_back(value[i]);
    }
  }
  // Split into lines on \r\n, \n and \r.
  std::vector<std::string_view> lines;
  {
    std::string_view rest = escaped;
    size_t begin = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\n' || rest[i] == '\r') {
        lines.push_back(rest.substr(begin, i - begin));
        if (rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') ++i;
        begin = i + 1;
      }
    }
    lines.push_back(rest.substr(begin));
  }
  const bool single_line = lines.size() == 1;
  // Readers leave the first line out when they measure common indentation. In "a\n  b" the later
  // line is indented by two, which would be stripped; a leading line break brings "a" into the
  // measure and keeps those spaces.
  bool force_leading_newline = lines.size() > 1;
  for (size_t i = 1; i < lines.size() && force_leading_newline; ++i) {
    if (!lines[i].empty() && !IsWhiteSpace(lines[i][0])) force_leading_newline = false;
  }
  const bool trailing_triple = escaped.size() >= 4 && escaped.compare(escaped.size() - 4, 4, "\\\"\"\"") == 0;
  // A final quote would run into the closing delimiter, and a final backslash would turn that
  // delimiter into an escaped one. Either forces a line break before the closing quotes.
  const bool trailing_quote = !value.empty() && value.back() == '"' && !trailing_triple;
  const bool trailing_slash = !value.empty() && value.back() == '\\';
  const bool force_trailing_newline = trailing_quote || trailing_slash;
  const bool multiple_lines =
      !single_line || value.size() > 70 || force_trailing_newline || force_leading_newline || trailing_triple;
  // On a new line the leading blanks would count as indentation and be lost, so such text stays
  // beside the opening quotes: ' say "hi"' gets a break only at its end.
  const bool skip_leading_newline = single_line && !value.empty() && IsWhiteSpace(value[0]);
  std::string out = "\"\"\"";
  if ((multiple_lines && !skip_leading_newline) || force_leading_newline) out.push_back('\n');
  out.append(escaped);
  if (multiple_lines || force_trailing_newline) out.push_back('\n');
  out.append("\"\"\"");
  return out;
}

}  // namespace platform::graphql
