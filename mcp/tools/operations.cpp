/*
 * Drives a GraphQL document for a tool: reads text and variables from the arguments, loads the
 * document, then resolves the root fields of the wanted operation kind one after another through a
 * callback. Each outcome is an error, which ends the run, or a writer kept under its response key.
 * The writers are called after the last field has succeeded, so they must own or keep alive what
 * they write.
 */
#include "mcp/tools/operations.hpp"

#include <map>

#include "platform/graphql/values/load.hpp"

namespace mcp::tools {
namespace {

namespace gql = platform::graphql;
using gql::Value;
using gql::ValueObject;

// Response key → value; a later field under the same key replaces the earlier one. Written in
// ascending key order.
using OperationValues = std::map<std::string, FieldWriter>;

// No operation gives "null", one gives its bare object, and several give an array in document
// order.
std::string Output(const std::vector<OperationValues>& operations) {
  if (operations.empty()) return "null";
  platform::JsonWriter w(2);
  auto write = [&w](const OperationValues& values) {
    w.BeginObject();
    for (const auto& [key, value] : values) {
      w.Key(key);
      value(w);
    }
    w.EndObject();
  };
  if (operations.size() == 1) {
    write(operations.front());
  } else {
    w.BeginArray();
    for (const auto& values : operations) write(values);
    w.EndArray();
  }
  return w.Take();
}

}  // namespace

FieldOutcome Written(const platform::Result<bool>& result) {
  if (!result.ok()) return Failure(result.error().message);
  // The flag is copied into the writer, since the result it came from may be gone when the writer
  // is called.
  return FieldOutcome{[flag = *result](platform::JsonWriter& w) { w.Bool(flag); }, std::nullopt};
}

CallToolResult RunDocument(const gql::Schema& schema, const ValueObject* arguments, const ToolTexts& texts,
                           gql::ast::OperationType kind, const ResolveField& resolve) {
  const Value* text = arguments != nullptr ? arguments->Find(texts.document_key) : nullptr;
  if (text == nullptr || text->kind() != Value::Kind::kString) return ErrorResult(std::string(texts.missing));
  // Static, so that the reference below has something lasting to bind to. Variables that are
  // absent or not an object count as none.
  static const ValueObject kNoVariables;
  const Value* given = arguments->Find("variables");
  const ValueObject& variables =
      given != nullptr && given->kind() == Value::Kind::kObject ? given->object() : kNoVariables;

  // The whole document is checked before any field runs, so a load error leaves the data
  // untouched.
  auto document = gql::LoadQuery(schema, text->text());
  if (!document.ok()) {
    return ErrorResult(std::string(texts.parse_error) + gql::FormatLoadErrors(document.errors()));
  }

  std::vector<OperationValues> done;
  for (const gql::ast::OperationDefinition* operation : (*document)->operations()) {
    // Operations of another kind are skipped without an error; if no other is left, the answer is
    // "null".
    if (operation->operation != kind) continue;
    OperationValues values;
    for (const gql::ast::Selection* selection : operation->selection_set->selections) {
      // Fragments are passed over and directives are not evaluated: every written field runs.
      const auto* field = selection->As<gql::ast::Field>();
      if (field == nullptr) continue;
      ValueObject evaluated;
      for (const gql::ast::Argument& argument : field->arguments) {
        // Arguments are evaluated just before their own field runs, so a failure here can come
        // after earlier fields have taken effect.
        auto value = gql::EvaluateArgument(*argument.value, *operation, variables);
        if (!value.ok()) {
          return ErrorResult("failed to evaluate argument " + std::string(argument.name.value) + ": " +
                             value.error().message);
        }
        evaluated.Set(std::string(argument.name.value), std::move(*value));
      }
      FieldOutcome outcome = resolve(*field, evaluated);
      // Returning here drops the values gathered so far, but does not undo what those fields did.
      if (outcome.error) return ErrorResult(std::move(*outcome.error));
      values.insert_or_assign(std::string(field->response_name()), std::move(outcome.value));
    }
    // An operation without resolved fields is added too and is written as "{}".
    done.push_back(std::move(values));
  }
  return TextResult(Output(done));
}

}  // namespace mcp::tools
