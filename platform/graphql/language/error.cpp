/*
 * Formats an error as one line of text, placed by its first location; further locations and the
 * path are left out.
 */
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

std::string GraphQLError::ToString() const {
  std::string out = source_name.empty() ? std::string("input") : source_name;
  if (!locations.empty()) {
    out.append(":").append(std::to_string(locations[0].line));
    out.append(":").append(std::to_string(locations[0].column));
  }
  out.append(": ");
  out.append(message);
  return out;
}

}  // namespace platform::graphql
