#include "platform/graphql/language/error.hpp"

namespace platform::graphql {
namespace {

void AppendPosition(std::string& out, std::string_view name, const GraphQLError& error) {
  out.append(name);
  if (!error.locations.empty()) {
    out.append(":").append(std::to_string(error.locations[0].line));
    out.append(":").append(std::to_string(error.locations[0].column));
  }
  out.append(": ");
}

}  // namespace

std::string GraphQLError::ToString() const {
  std::string out;
  AppendPosition(out, source_name.empty() ? std::string_view("input") : std::string_view(source_name), *this);
  out.append(message);
  return out;
}

std::string FormatInputLine(const GraphQLError& error) {
  std::string out;
  AppendPosition(out, "input", error);
  if (!error.path.empty()) {
    for (size_t i = 0; i < error.path.size(); ++i) {
      if (i > 0) out.push_back('.');
      if (const auto* key = std::get_if<std::string>(&error.path[i])) {
        out.append(*key);
      } else {
        out.append(std::to_string(std::get<int64_t>(error.path[i])));
      }
    }
    out.push_back(' ');
  }
  out.append(error.message);
  return out;
}

}  // namespace platform::graphql
