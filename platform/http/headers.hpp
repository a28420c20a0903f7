#pragma once
// Header fields in the order they were set, looked up by name without regard to case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Strips blanks and tabs at both ends.
[[nodiscard]] std::string_view TrimSpace(std::string_view text);

class Headers {
 public:
  // Replaces every field of that name with one.
  void Set(std::string_view name, std::string_view value);
  void Add(std::string_view name, std::string_view value);
  void Delete(std::string_view name);
  // The first value of the name.
  [[nodiscard]] std::optional<std::string_view> Get(std::string_view name) const;
  [[nodiscard]] bool Has(std::string_view name) const { return Get(name).has_value(); }

  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace platform::http
