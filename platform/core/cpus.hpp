#pragma once
#include <cstddef>

namespace platform {

// CPUs this process may run on (its affinity mask), at least one. Thread counts follow it rather than
// the machine's total, so a server pinned to a few cores does not oversubscribe them.
[[nodiscard]] std::size_t UsableCpus();

}  // namespace platform
