#pragma once
// The frame the query and mutate tools share: the document loaded against the schema, every operation
// of the tool's kind run field by field in text order, and the values written as indented JSON.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/model/json.hpp"
#include "mcp/tools/result.hpp"
#include "platform/core/json_writer.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/value/value.hpp"

namespace platform::graphql {
class Schema;
}

namespace mcp::tools {

// A top-level field's value, written once the output is.
using FieldWriter = std::function<void(platform::JsonWriter&)>;

// A field's value, or the error text that ends the whole call.
struct FieldOutcome {
  FieldWriter value;
  std::optional<std::string> error;
};

[[nodiscard]] inline FieldOutcome Failure(std::string text) { return FieldOutcome{nullptr, std::move(text)}; }

template <class T>
[[nodiscard]] FieldOutcome Written(const platform::Result<std::shared_ptr<const T>>& result) {
  if (!result.ok()) return Failure(result.error().message);
  return FieldOutcome{[record = *result](platform::JsonWriter& w) {
                        if (record) {
                          model::WriteJson(w, *record);
                        } else {
                          w.Null();
                        }
                      },
                      std::nullopt};
}

template <class T>
[[nodiscard]] FieldOutcome Written(const platform::Result<std::vector<std::shared_ptr<const T>>>& result) {
  if (!result.ok()) return Failure(result.error().message);
  return FieldOutcome{[records = *result](platform::JsonWriter& w) {
                        w.BeginArray();
                        for (const auto& record : records) {
                          if (record) {
                            model::WriteJson(w, *record);
                          } else {
                            w.Null();
                          }
                        }
                        w.EndArray();
                      },
                      std::nullopt};
}

[[nodiscard]] FieldOutcome Written(const platform::Result<bool>& result);

// Runs one top-level field with its arguments evaluated in text order.
using ResolveField = std::function<FieldOutcome(const platform::graphql::ast::Field& field,
                                                const platform::graphql::ValueObject& arguments)>;

struct ToolTexts {
  std::string_view document_key;  // "query" or "mutation"
  std::string_view missing;       // when that argument is absent or not a text
  std::string_view parse_error;   // prefix of the loader's error lines
};

// The whole tool call: every operation of kind runs; the first error is the only answer.
[[nodiscard]] CallToolResult RunDocument(const platform::graphql::Schema& schema,
                                         const platform::graphql::ValueObject* arguments,
                                         const ToolTexts& texts, platform::graphql::ast::OperationType kind,
                                         const ResolveField& resolve);

// The readers the input builders share.
[[nodiscard]] std::string getString(const platform::graphql::ValueObject& object, std::string_view key);
[[nodiscard]] std::optional<std::string> parseStringPtr(const platform::graphql::ValueObject& object,
                                                        std::string_view key);
[[nodiscard]] std::vector<std::string> parseStringSlice(const platform::graphql::ValueObject& object,
                                                        std::string_view key);

}  // namespace mcp::tools
