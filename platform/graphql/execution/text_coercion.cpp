/*
 * Turns a raw input value into text with one switch on its kind. CoerceToID and CoerceToString
 * share it and differ just in the float notation and the null text they pass. Numbers that came as
 * JSON return before any conversion, so their spelling survives.
 */
#include "platform/graphql/execution/text_coercion.hpp"

#include <charconv>
#include <cstdio>

namespace platform::graphql {
namespace {

enum class FloatForm { kSixDecimals, kShortest };

Result<std::string> CoerceText(const Value& value, FloatForm form, std::string null_text) {
  switch (value.kind()) {
    case Value::Kind::kString:
    case Value::Kind::kEnum:
      return value.text();
    case Value::Kind::kBoolean:
      return std::string(value.boolean() ? "true" : "false");
    case Value::Kind::kNull:
      return null_text;
    case Value::Kind::kInt:
    case Value::Kind::kFloat: {
      if (value.is_json_number()) return value.text();
      if (value.kind() == Value::Kind::kInt) {
        if (std::optional<int64_t> n = value.ToInt64()) return std::to_string(*n);
        // An integer literal that does not fit 64 bits keeps the text it was written with.
        return value.text();
      }
      const std::optional<double> d = value.ToDouble();
      if (!d) return value.text();
      // The longest texts fit: the largest double has 309 digits, so 317 characters with sign,
      // point and six decimals, and 5e-324 in full fixed notation takes 326.
      char buffer[400];
      if (form == FloatForm::kSixDecimals) {
        const int n = std::snprintf(buffer, sizeof buffer, "%.6f", *d);
        return std::string(buffer, static_cast<size_t>(n));
      }
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d, std::chars_format::fixed).ptr;
      return std::string(buffer, end);
    }
    case Value::Kind::kList:
    case Value::Kind::kObject:
      break;
  }
  return Error(std::string(Value::KindName(value.kind())) + " is not a string");
}

}  // namespace

Result<std::string> CoerceToID(const Value& value) {
  return CoerceText(value, FloatForm::kSixDecimals, "null");
}

Result<std::string> CoerceToString(const Value& value) { return CoerceText(value, FloatForm::kShortest, ""); }

}  // namespace platform::graphql
