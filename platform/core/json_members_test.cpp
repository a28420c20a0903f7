#include "platform/core/json_members.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Object = std::vector<std::pair<std::string, int>>;

TEST(JsonMembers, MemberNamesPickFields) {
  // "ID" and "id" are two fields, as a record may hold: each spelling picks its own, others the first.
  static constexpr std::array<std::string_view, 3> kKeys{"ID", "id", "userName"};
  struct Case {
    std::string_view member;
    std::optional<std::size_t> key;
  };
  const Case cases[] = {
      {"ID", 0},
      {"id", 1},
      {"Id", 0},
      {"iD", 0},
      {"userName", 2},
      {"USERNAME", 2},
      {"username", 2},
      {"user_name", std::nullopt},
      {"", std::nullopt},
      {"i", std::nullopt},
      {"idx", std::nullopt},
      // Only ASCII letters fold.
      {"\xc4\xb0"
       "D",
       std::nullopt},  // capital I with dot above
  };
  for (const Case& c : cases) {
    const auto it = FindName(kKeys.begin(), kKeys.end(), c.member, [](auto at) { return *at; });
    const auto key = it == kKeys.end() ? std::nullopt : std::optional<std::size_t>(it - kKeys.begin());
    EXPECT_EQ(key, c.key) << c.member;
  }
}

TEST(JsonMembers, KeyAmongMembersExactFirst) {
  struct Case {
    Object object;
    std::string_view key;
    int found;  // the value of the member found; 0 for none
  };
  const Case cases[] = {
      {{{"NAME", 1}, {"name", 2}}, "name", 2},
      {{{"Name", 1}, {"NAME", 2}}, "name", 1},
      {{{"nam", 1}, {"names", 2}}, "name", 0},
      {{}, "name", 0},
  };
  for (const Case& c : cases) {
    const auto it = FindName(c.object.begin(), c.object.end(), c.key,
                             [](auto at) -> const std::string& { return at->first; });
    EXPECT_EQ(it == c.object.end() ? 0 : it->second, c.found) << c.key;
  }
}

}  // namespace
}  // namespace platform
