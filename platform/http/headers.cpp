/*
 * Keeps header fields as a list of name and value pairs, found by name without regard to ASCII
 * case. Fields enter through Add, which cleans both parts; Set is Delete followed by Add.
 */
#include "platform/http/headers.hpp"

#include <algorithm>

#include "platform/core/ascii.hpp"

namespace platform::http {
namespace {

// A value carrying a line break would let a handler forge further header lines.
std::string CleanValue(std::string_view value) {
  std::string out(value);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
  return out;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return EqualFoldAscii(a, b); }

std::string_view TrimSpace(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

void Headers::Set(std::string_view name, std::string_view value) {
  // Removes every field of that name, so the new one stands alone at the end. Neither argument may
  // point into this object's fields, since they are copied only afterwards.
  Delete(name);
  Add(name, value);
}

void Headers::Add(std::string_view name, std::string_view value) {
  fields_.emplace_back(CleanValue(name), CleanValue(value));
}

void Headers::Delete(std::string_view name) {
  std::erase_if(fields_, [&](const auto& field) { return EqualsIgnoreCase(field.first, name); });
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const auto& [field_name, value] : fields_) {
    // The first match wins, and the view lasts only until the fields change.
    if (EqualsIgnoreCase(field_name, name)) return value;
  }
  return std::nullopt;
}

}  // namespace platform::http
