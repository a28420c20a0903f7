// Execution over a list of objects, each with a few scalar fields and one nested object, through the whole
// path a request takes after parsing: validation, field collection, concurrent list conversion, the response
// tree and its JSON text. Per element it reports time and heap allocations; both should stay flat from
// 1,000 to 10,000 elements, showing the executor's cost grows linearly with the result.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/allocations.hpp"
#include "platform/graphql/execution/testing/fake_schema.hpp"

namespace {

using platform::graphql::testing::Cast;
using platform::graphql::testing::Character;
using platform::graphql::testing::FakeBinding;
using platform::graphql::testing::FakeData;

constexpr std::string_view kQuery = R"({ cast(which: "bench") { id name nick tags mentor { id name } } })";

void BM_ListOfObjects(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  Cast cast;
  auto data = std::make_shared<FakeData>();
  platform::graphql::testing::FillData(*data, cast);
  std::vector<Character> members(n);
  std::vector<const Character*> list;
  for (size_t i = 0; i < n; ++i) {
    members[i].id = std::to_string(i);
    members[i].name = "character number " + std::to_string(i);
    members[i].nick = "nick " + std::to_string(i % 97);
    members[i].tags = {"a"};
    members[i].mentor = &cast.obi;
    list.push_back(&members[i]);
  }
  data->casts.emplace_back("bench", list);
  FakeBinding schema(data);

  size_t bytes = 0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = bench::Allocations();
    std::string response = platform::graphql::testing::RunQuery(schema, kQuery);
    allocations += bench::Allocations() - before;
    bytes = response.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["allocs_per_element"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * n);
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["response_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListOfObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
