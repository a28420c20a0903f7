/*
 * Builds the argument map of a field or directive by walking the definitions, not the arguments
 * given, so the result follows the definition's order. For each definition it finds the literal,
 * settles absent and null cases, and leaves the rest to CoerceLiteral. The first problem ends the
 * walk with an error and no partial map. Both public functions differ only in where they take
 * definitions, arguments and location from.
 */
#include "platform/graphql/coercion/argument_values.hpp"

#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/coercion/coerce.hpp"

namespace platform::graphql {
namespace {

// Keeps going after a match, so the last of several arguments with one name wins. The result
// points into the span and is null when nothing matches.
const ast::Argument* FindLast(std::span<const ast::Argument> arguments, std::string_view name) {
  const ast::Argument* found = nullptr;
  for (const auto& argument : arguments) {
    if (argument.name.value == name) found = &argument;
  }
  return found;
}

GraphQLError At(std::string message, const ast::Location& where) {
  return GraphQLError(std::move(message), {where.position()});
}

Outcome<ValueObject> Coerce(const std::vector<InputValue>& definitions,
                            std::span<const ast::Argument> arguments, const ast::Location& node,
                            const ValueObject& variables) {
  ValueObject out;
  for (const auto& definition : definitions) {
    const std::string name(definition.name);
    const std::string type_text = definition.type.ToString();
    const ast::Argument* argument = FindLast(arguments, definition.name);
    // An absent argument takes its default; without one it is an error if the type is non-null and
    // is otherwise left out, which decoders can tell from an explicit null.
    if (argument == nullptr) {
      if (auto fallback = coercion::CoercedDefault(definition)) {
        out.Append(name, std::move(*fallback));
      } else if (definition.type.IsNonNull()) {
        return At("Argument \"" + name + "\" of required type \"" + type_text + "\" was not provided.", node);
      }
      continue;
    }
    const ast::Value& literal = *argument->value;
    bool is_null = literal.kind == ast::ValueKind::kNull;
    if (literal.kind == ast::ValueKind::kVariable) {
      const Value* value = variables.Find(literal.text);
      // A variable without a value counts as an absent argument, but one holding null does not.
      // For Int! with default 10, a missing $n gives 10, while $n = null fails the check below.
      if (value == nullptr) {
        if (auto fallback = coercion::CoercedDefault(definition)) {
          out.Append(name, std::move(*fallback));
        } else if (definition.type.IsNonNull()) {
          return At("Argument \"" + name + "\" of required type \"" + type_text +
                        "\" was provided the variable \"$" + std::string(literal.text) +
                        "\" which was not provided a runtime value.",
                    literal.loc);
        }
        continue;
      }
      is_null = value->is_null();
    }
    // CoerceLiteral would refuse this null too, but without a reason, so it is caught here to get
    // its own message.
    if (is_null && definition.type.IsNonNull()) {
      return At("Argument \"" + name + "\" of non-null type \"" + type_text + "\" must not be null.",
                literal.loc);
    }
    auto value = coercion::CoerceLiteral(literal, definition.type, &variables);
    if (!value) return At("Argument \"" + name + "\" has invalid value " + Print(literal) + ".", literal.loc);
    out.Append(name, std::move(*value));
  }
  return out;
}

}  // namespace

Outcome<ValueObject> ArgumentValues(const Schema&, const Field& field_def, const ast::Field& field,
                                    const ValueObject& variables) {
  return Coerce(field_def.arguments, field.arguments, field.loc, variables);
}

Outcome<ValueObject> DirectiveArgumentValues(const Schema&, const DirectiveDefinition& directive_def,
                                             const ast::Directive& directive, const ValueObject& variables) {
  return Coerce(directive_def.arguments, directive.arguments, directive.loc, variables);
}

}  // namespace platform::graphql
