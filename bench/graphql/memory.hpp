#pragma once
// Scenario (e) of the GraphQL load benchmark: the server's resident memory while it answers one very large
// query, per byte of the answer.
namespace bench {

// Each on a fresh server of its own: 2,000 aliases of tasks { id title } over 1,000 tasks, the answer just
// under the default response-size limit; then over 4,000 tasks of 16 KiB content, first with 500 aliases (an
// answer of the same size, from records 16 times larger), then with the 2,000, past the limit.
void RunMemory();

}  // namespace bench
