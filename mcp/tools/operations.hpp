#pragma once
// The frame the query and mutate tools share: the document loaded against the schema, every operation
// of the tool's kind run field by field in text order, and the values written as indented JSON.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/model/json.hpp"
#include "graph/root_fields.hpp"
#include "mcp/tools/inputs.hpp"
#include "mcp/tools/result.hpp"
#include "platform/core/json_writer.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/input_value/value.hpp"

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

namespace detail {
template <class Parameter>
auto ReadArgument(const platform::graphql::ValueObject& arguments, std::string_view key) {
  if constexpr (std::is_same_v<Parameter, std::string_view>) {
    return getString(arguments, key);
  } else {
    return parseInput<Parameter>(arguments.Find(key));
  }
}
inline bool Given(const std::string&) { return true; }
template <class Input>
bool Given(const std::optional<Input>& input) {
  return input.has_value();
}
inline const std::string& Use(const std::string& text) { return text; }
template <class Input>
const Input& Use(const std::optional<Input>& input) {
  return *input;
}
}  // namespace detail

// Runs the root field of View's table that has the name, with its arguments read leniently: a text
// argument by getString, an input by its builder; none when the table has no such field.
template <class View>
[[nodiscard]] std::optional<FieldOutcome> RunRootField(const platform::Context& ctx, const View& view,
                                                       std::string_view name,
                                                       const platform::graphql::ValueObject& arguments) {
  std::optional<FieldOutcome> outcome;
  graph::ForEachRootField<View>([&](const auto& row) {
    using Row = std::decay_t<decltype(row)>;
    if (outcome || row.name != name) return;
    outcome = [&]<std::size_t... I>(std::index_sequence<I...>) {
      // All are read before the operation runs, so a missing input is reported even to a caller that could
      // not have made the change.
      [[maybe_unused]] auto given = std::tuple{
          detail::ReadArgument<typename Row::template Parameter<I>>(arguments, row.arguments[I].name)...};
      if (!(detail::Given(std::get<I>(given)) && ...)) {
        return Failure("missing or invalid input for " + std::string(row.name));
      }
      return Written((view.*row.op)(ctx, detail::Use(std::get<I>(given))...));
    }
    (std::make_index_sequence<Row::kArguments>{});
  });
  return outcome;
}

}  // namespace mcp::tools
