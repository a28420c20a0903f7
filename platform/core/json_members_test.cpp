#include "platform/core/json_members.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Object = std::vector<std::pair<std::string, int>>;

TEST(JsonMembers, MemberNamesPickKeys) {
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
  for (const Case& c : cases) EXPECT_EQ(MatchKey(c.member, kKeys), c.key) << c.member;
}

TEST(JsonMembers, ReadsInOrderLastCountsFirstFailureStops) {
  static constexpr std::array<std::string_view, 2> kKeys{"count", "name"};
  struct Case {
    Object object;
    bool ok;
    int count;  // what the record holds afterwards; -1 when never set
  };
  const Case cases[] = {
      {{{"count", 1}}, true, 1},
      {{{"other", 9}, {"COUNT", 2}}, true, 2},
      {{{"count", 1}, {"Count", 2}, {"count", 3}}, true, 3},
      {{{"count", 3}, {"COUNT", 1}}, true, 1},
      {{}, true, -1},
      {{{"counts", 4}}, true, -1},
      // A negative number does not fit: it fails the record although a later member would fit.
      {{{"count", -5}, {"count", 6}}, false, -1},
      {{{"count", 6}, {"count", -5}, {"count", 7}}, false, 6},
  };
  for (const Case& c : cases) {
    int count = -1;
    const bool ok = ReadMembers(c.object, kKeys, [&](std::size_t, int value) {
      if (value < 0) return false;
      count = value;
      return true;
    });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(count, c.count);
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
