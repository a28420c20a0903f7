#pragma once
// How a JSON object's members name a record's fields: a member names the field spelt exactly like it,
// else the first field whose name equals it but for the case of ASCII letters. Members that name no
// field are passed over; of members naming the same field, the last one read counts. The rule holds for
// any object type: the readers of tokens, of agent-endpoint messages and of the agent's replies share it.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/core/ascii.hpp"

namespace platform {

// Of [first, last), the first whose name (name_of(it)) is spelt like name, else the first equal to it
// but for ASCII case; last when there is none. Serves both ways round: a member's name among a record's
// keys, or a key among an object's members.
template <class It, class NameOf>
[[nodiscard]] It FindName(It first, It last, std::string_view name, NameOf name_of) {
  for (It it = first; it != last; ++it) {
    if (std::string_view(name_of(it)) == name) return it;
  }
  for (It it = first; it != last; ++it) {
    if (EqualFoldAscii(name_of(it), name)) return it;
  }
  return last;
}

// The index of the key that a member's name names.
[[nodiscard]] inline std::optional<std::size_t> MatchKey(std::string_view name,
                                                         std::span<const std::string_view> keys) {
  const auto it = FindName(keys.begin(), keys.end(), name, [](auto at) { return *at; });
  if (it == keys.end()) return std::nullopt;
  return static_cast<std::size_t>(it - keys.begin());
}

// Reads an object's (name, value) members, in the order they stand, into a record: read(index, value)
// for each member naming keys[index]. Stops with false at the first read that fails, so a member of the
// wrong type fails the record even when a later one of the same name would fit.
template <class Object, class Read>
[[nodiscard]] bool ReadMembers(const Object& object, std::span<const std::string_view> keys, Read&& read) {
  for (const auto& [name, value] : object) {
    if (const auto index = MatchKey(name, keys); index && !read(*index, value)) return false;
  }
  return true;
}

}  // namespace platform
