#pragma once
// How the validation tests check a document: the errors as lines, and a row of a document with the errors
// one rule (or all of them) must give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/validation/validate.hpp"

namespace platform::graphql::validation {

// Each error as "line:col[,line:col...]: message".
inline std::vector<std::string> Lines(const std::vector<GraphQLError>& errors) {
  std::vector<std::string> out;
  for (const auto& error : errors) {
    std::string line;
    for (size_t i = 0; i < error.locations.size(); ++i) {
      line += (i == 0 ? "" : ",") + std::to_string(error.locations[i].line) + ":" +
              std::to_string(error.locations[i].column);
    }
    out.push_back(line + ": " + error.message);
  }
  return out;
}

inline std::shared_ptr<const ast::Document> ParseOrFail(std::string_view text) {
  auto parsed = Parse(Source{"test", std::string(text)});
  if (!parsed.ok()) {
    ADD_FAILURE() << parsed.errors()[0].ToString();
    return nullptr;
  }
  return *parsed;
}

struct Row {
  std::string_view rule;  // empty: all rules
  std::string_view document;
  std::vector<std::string> errors;  // empty: valid under every rule
};

// An accepted document passes all rules; a rejected one gives exactly these errors from its rule alone, or
// from all rules when the row names none.
inline void Check(const Schema& schema, const Row& row) {
  SCOPED_TRACE(std::string(row.rule) + ": " + std::string(row.document));
  auto document = ParseOrFail(row.document);
  if (document == nullptr) return;
  if (row.errors.empty() || row.rule.empty()) {
    EXPECT_EQ(Lines(Validate(schema, *document)), row.errors);
  } else {
    const std::string_view rules[] = {row.rule};
    EXPECT_EQ(Lines(ValidateWithRules(schema, *document, rules)), row.errors);
  }
}

}  // namespace platform::graphql::validation
