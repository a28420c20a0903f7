#pragma once
// The places where a directive may stand, named as in the language.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::graphql {

enum class DirectiveLocation : uint8_t {
  // Executable locations.
  kQuery,
  kMutation,
  kSubscription,
  kField,
  kFragmentDefinition,
  kFragmentSpread,
  kInlineFragment,
  kVariableDefinition,
  // Type system locations.
  kSchema,
  kScalar,
  kObject,
  kFieldDefinition,
  kArgumentDefinition,
  kInterface,
  kUnion,
  kEnum,
  kEnumValue,
  kInputObject,
  kInputFieldDefinition,
};

// "QUERY", "FIELD_DEFINITION", ...
[[nodiscard]] std::string_view DirectiveLocationName(DirectiveLocation location);
[[nodiscard]] std::optional<DirectiveLocation> DirectiveLocationFromName(std::string_view name);

}  // namespace platform::graphql
