/*
 * Converts between directive locations and their spelling through one table, whose index is the
 * enumerator's numeric value.
 */
#include "platform/graphql/language/directive_location.hpp"

#include <array>

namespace platform::graphql {
namespace {

// The order must match the enumerators: kField is 3, so "FIELD" stands at index 3.
constexpr std::array<std::string_view, 19> kNames = {
    "QUERY",
    "MUTATION",
    "SUBSCRIPTION",
    "FIELD",
    "FRAGMENT_DEFINITION",
    "FRAGMENT_SPREAD",
    "INLINE_FRAGMENT",
    "VARIABLE_DEFINITION",
    "SCHEMA",
    "SCALAR",
    "OBJECT",
    "FIELD_DEFINITION",
    "ARGUMENT_DEFINITION",
    "INTERFACE",
    "UNION",
    "ENUM",
    "ENUM_VALUE",
    "INPUT_OBJECT",
    "INPUT_FIELD_DEFINITION",
};

}  // namespace

std::string_view DirectiveLocationName(DirectiveLocation location) {
  return kNames[static_cast<size_t>(location)];
}

std::optional<DirectiveLocation> DirectiveLocationFromName(std::string_view name) {
  // Names match exactly, case included: "FIELD" gives kField, "field" gives nullopt.
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<DirectiveLocation>(i);
  }
  return std::nullopt;
}

}  // namespace platform::graphql
