/*
 * Turns a query text into a validated document, its errors into text lines and its argument
 * literals into plain values. LoadQuery parses first and validates the parsed document next,
 * stopping at the first of the two steps that reports errors. The values are worked out later, one
 * argument at a time, by a recursive walk that takes variables from the request and defaults from
 * the operation.
 */
#include "mcp/tools/load.hpp"

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/validation/validate.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
namespace ast = platform::graphql::ast;
using gql::GraphQLError;
using gql::Value;
using gql::ValueList;
using gql::ValueObject;
using platform::Error;
using platform::Result;

Result<Value> Evaluate(const ast::Value& node, const ast::OperationDefinition& operation,
                       const ValueObject& variables) {
  switch (node.kind) {
    case ast::ValueKind::kVariable: {
      // A supplied value is returned as it stands, with no check against the variable's declared
      // type.
      if (const Value* given = variables.Find(node.text)) return *given;
      for (const auto& definition : operation.variables) {
        // GraphQL allows no variables inside a default value, so this recursion cannot lead back
        // to the same variable. Without a default the loop runs out and the result is null.
        if (definition.variable.value == node.text && definition.default_value != nullptr)
          return Evaluate(*definition.default_value, operation, variables);
      }
      return Value();
    }
    case ast::ValueKind::kInt: {
      // The value is built from the literal's own digits; ToInt64 serves as a range check.
      // 99999999999999999999 exceeds 9223372036854775807 and gives the error.
      Value number = Value::Int(std::string(node.text));
      if (!number.ToInt64())
        return Error("integer " + std::string(node.text) + " is out of the 64-bit range");
      return number;
    }
    case ast::ValueKind::kFloat: {
      Value number = Value::Float(std::string(node.text));
      if (!number.ToDouble())
        return Error("number " + std::string(node.text) + " is out of the 64-bit float range");
      return number;
    }
    case ast::ValueKind::kString:
    case ast::ValueKind::kEnum:
      return Value::String(std::string(node.text));
    case ast::ValueKind::kBoolean:
      return Value::Boolean(node.boolean);
    case ast::ValueKind::kNull:
      return Value();
    case ast::ValueKind::kList: {
      ValueList items;
      for (const auto* item : node.items) {
        // A failing element ends the whole list: [1e999] gives the same message as 1e999 alone.
        KUV_TRY(Value value, Evaluate(*item, operation, variables));
        items.push_back(std::move(value));
      }
      return Value::List(std::move(items));
    }
    case ast::ValueKind::kObject: {
      ValueObject fields;
      for (const auto& field : node.fields) {
        KUV_TRY(Value value, Evaluate(*field.value, operation, variables));
        fields.Set(std::string(field.name.value), std::move(value));
      }
      return Value::Object(std::move(fields));
    }
  }
  return Value();
}

// The position as the runtime writes it, under the source name "input" whatever the error's own.
std::string FormatInputLine(const GraphQLError& error) {
  std::string text;
  // The path {"tasks", 0, "title"} with the message "boom" becomes "tasks.0.title boom".
  for (size_t i = 0; i < error.path.size(); ++i) {
    if (i > 0) text.push_back('.');
    if (const auto* key = std::get_if<std::string>(&error.path[i])) {
      text.append(*key);
    } else {
      text.append(std::to_string(std::get<int64_t>(error.path[i])));
    }
  }
  if (!error.path.empty()) text.push_back(' ');
  text.append(error.message);
  // The path is not handed to the new error, as the text already carries it.
  return GraphQLError(std::move(text), error.locations, std::string(kLoadSourceName)).ToString();
}

}  // namespace

gql::Outcome<std::shared_ptr<const ast::Document>> LoadQuery(const gql::Schema& schema,
                                                             std::string_view text) {
  // The text is copied into the Source, so the document does not depend on the caller's view.
  auto parsed = gql::Parse(gql::Source{std::string(kLoadSourceName), std::string(text)});
  if (!parsed.ok()) return parsed.errors();
  auto errors = gql::Validate(schema, **parsed);
  if (!errors.empty()) return errors;
  return std::move(parsed).value();
}

std::string FormatLoadErrors(const std::vector<GraphQLError>& errors) {
  std::string out;
  for (const auto& error : errors) out.append(FormatInputLine(error)).push_back('\n');
  return out;
}

Result<Value> EvaluateArgument(const ast::Value& value, const ast::OperationDefinition& operation,
                               const ValueObject& variables) {
  return Evaluate(value, operation, variables);
}

}  // namespace mcp::tools
