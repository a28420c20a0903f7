/*
 * Answers every coercion call with an empty object and every argument evaluation with a default
 * Value, whatever the inputs. Operation selection and query loading do work on their input:
 * LoadQuery parses and then validates, and SelectOperation takes the document's first operation.
 */
#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/validation/validate.hpp"
#include "platform/graphql/values/arguments.hpp"
#include "platform/graphql/values/load.hpp"
#include "platform/graphql/values/operation.hpp"
#include "platform/graphql/values/variables.hpp"

namespace platform::graphql {

Outcome<ValueObject> CoerceVariableValues(const Schema&, const ast::OperationDefinition&, const Value*) {
  return ValueObject{};
}
Outcome<ValueObject> ArgumentValues(const Schema&, const Field&, const ast::Field&, const ValueObject&) {
  return ValueObject{};
}
Outcome<ValueObject> DirectiveArgumentValues(const Schema&, const DirectiveDefinition&, const ast::Directive&,
                                             const ValueObject&) {
  return ValueObject{};
}
Outcome<const ast::OperationDefinition*> SelectOperation(const ast::Document& document, std::string_view) {
  if (document.operations().empty()) return GraphQLError("Must provide an operation.");
  return document.operations()[0];
}
Outcome<std::shared_ptr<const ast::Document>> LoadQuery(const Schema& schema, std::string_view text) {
  auto parsed = Parse(Source{std::string(kLoadSourceName), std::string(text)});
  // Syntax errors return here because validation needs a parsed document; the document is handed
  // out only when both steps report nothing.
  if (!parsed.ok()) return parsed.errors();
  auto errors = Validate(schema, **parsed);
  if (!errors.empty()) return errors;
  return std::move(parsed).value();
}
std::string FormatLoadErrors(const std::vector<GraphQLError>& errors) {
  std::string out;
  // Each error ends with a line break, the last one too; an empty list gives an empty string.
  for (const auto& error : errors) out.append(FormatInputLine(error)).push_back('\n');
  return out;
}
Result<Value> EvaluateArgument(const ast::Value&, const ast::OperationDefinition&, const ValueObject&) {
  return Value();
}

}  // namespace platform::graphql
