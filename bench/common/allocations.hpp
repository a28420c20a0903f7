#pragma once
// Heap allocations through operator new, counted for the whole process (every thread). Linking this
// replaces the global operator new and delete of the program.

namespace bench {

[[nodiscard]] long long Allocations();

}  // namespace bench
