#pragma once
// How a JSON member's name names a record's field: the field spelt exactly like it, else the first whose
// name equals it but for the case of ASCII letters. The rule holds for any object type: the readers of
// tokens, of agent-endpoint messages and of the agent's replies share it.
#include <string_view>

#include "platform/core/ascii.hpp"

namespace platform {

// Of [first, last), the first whose name (name_of(it)) is spelt like name, else the first equal to it
// but for ASCII case; last when there is none. Serves both ways round: a member's name among a record's
// fields, or a field's key among an object's members.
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

}  // namespace platform
