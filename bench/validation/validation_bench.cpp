// Validation (all rules) of small hostile documents: fragments that reach themselves through fields,
// fragment cycles deep and wide, many aliased fields over mutually spreading fragments, and documents the
// fuzzer found slow. Each reports its size, the median and the worst time of one validation over the
// iterations, and whether it keeps the target that no document under 10 KB takes more than 10 ms. Typical
// documents (a task listing, an IDE's introspection query) show the common case does not pay for it.
// Parsing is outside the timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/allocations.hpp"
#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/validation/testing/documents.hpp"
#include "platform/graphql/validation/testing/schema.hpp"
#include "platform/graphql/validation/validate.hpp"

namespace {

using namespace platform::graphql;

// The size limit is exclusive and the time limit inclusive: BM_Validate applies the target only to
// texts shorter than 10240 bytes, and a worst time of exactly 10 ms still keeps it.
constexpr size_t kTargetBytes = 10 * 1024;
constexpr double kTargetMs = 10;

// Returns null when LoadSchema fails. The null travels on in Document, and BM_Validate turns it
// into a skipped benchmark, so the cases on other schemas still run.
std::shared_ptr<const Schema> Load(std::string name, std::string text) {
  auto loaded = LoadSchema({SchemaSource{std::move(name), std::move(text)}});
  return loaded.ok() ? *loaded : nullptr;
}

std::shared_ptr<const Schema> KuvSchema() {
  std::ifstream file(KUV_SCHEMA_FILE);
  std::stringstream text;
  text << file.rdbuf();
  return Load("schema.graphqls", text.str());
}

std::string N(size_t i) { return std::to_string(i); }

// A ring of fragments, each selecting a field and spreading the next.
std::string DeepCycle(size_t n) {
  std::string text = "{ dog { ...F0 } }";
  // The modulo closes the ring: with n = 3 the spreads run F0 to F1, F1 to F2 and F2 back to F0. n
  // must be at least 1, or the query spreads an F0 that has no definition.
  for (size_t i = 0; i < n; ++i) text += " fragment F" + N(i) + " on Dog { name ...F" + N((i + 1) % n) + " }";
  return text;
}

// Every fragment spreads every fragment.
std::string WideCycle(size_t n) {
  std::string text = "{ dog { ...F0 } }";
  for (size_t i = 0; i < n; ++i) {
    text += " fragment F" + N(i) + " on Dog { name";
    // j also takes the value of i, so each fragment spreads itself as well. With n = 30 that is
    // 900 spreads among 30 fragments.
    for (size_t j = 0; j < n; ++j) text += " ...F" + N(j);
    text += " }";
  }
  return text;
}

// A ring whose spreads sit below fields, each fragment reaching the next two.
std::string CycleThroughFields(size_t n) {
  std::string text = "{ dog { ...F0 ...F1 } }";
  for (size_t i = 0; i < n; ++i) {
    // Both spreads wrap round: with n = 100, F98 spreads F99 and F0, and F99 spreads F0 and F1.
    text += " fragment F" + N(i) + " on Dog { owner { pets { ... on Dog { ...F" + N((i + 1) % n) + " ...F" +
            N((i + 2) % n) + " } } } }";
  }
  return text;
}

// Levels of two fragments, each spreading both of the next level below aliased fields that share response
// names: every alias pair is compared, and each comparison goes on into the next level.
std::string AliasesOverMutualSpreads(size_t levels) {
  std::string text = "{ human { ...A0 ...B0 } }";
  for (size_t level = 0; level < levels; ++level) {
    const std::string next = N(level + 1);
    for (const char* name : {"A", "B"}) {
      text += " fragment " + std::string(name) + N(level) + " on Human {";
      for (size_t alias = 0; alias < 4; ++alias) {
        // Each alias is written twice in a fragment with unlike contents: the first spreads A and
        // B of the next level, the second only B. Both fragments of a level use x0 to x3, so where
        // A and B are spread together each of these names stands for four fields, which makes six
        // pairs. x leaves its brace open for the text that follows it.
        const std::string x = " x" + N(alias) + ": friends {";
        text += x + " ...A" + next + " ...B" + next + " name }" + x + " ...B" + next + " id }";
      }
      text += " }";
    }
  }
  // The last level of the loop spreads A and B numbered with levels itself, so these two must
  // exist; they hold plain fields and end the recursion.
  return text + " fragment A" + N(levels) + " on Human { name } fragment B" + N(levels) + " on Human { id }";
}

// Two chains of fragments nesting selections in step, conflicting at the bottom.
std::string ParallelChains(size_t n) {
  std::string text = "{ dog { ...A0 ...B0 } }";
  for (size_t i = 0; i < n; ++i) {
    const std::string next = N(i + 1);
    text += " fragment A" + N(i) + " on Dog { owner { pets { ... on Dog { ...A" + next + " } } } }";
    text += " fragment B" + N(i) + " on Dog { owner { pets { ... on Dog { ...B" + next + " } } } }";
  }
  // name and nickname are different fields under the one response name x, which is the conflict.
  // It lies n levels down, so a comparison must follow both chains to the end to find it.
  return text + " fragment A" + N(n) + " on Dog { x: name } fragment B" + N(n) + " on Dog { x: nickname }";
}

// A deep selection beside a fragment chain whose every level has two fields of one response name: the
// same pairs of fields are met along ever more paths.
std::string DoublingPaths(size_t depth) {
  std::string text = "{ human { ...F0";
  for (size_t i = 0; i < depth; ++i) text += " x: friends {";
  // One brace for each friends selection opened above; the last two close human and the query.
  text += " id" + std::string(depth, '}') + " } }";
  for (size_t i = 0; i < depth; ++i) {
    const std::string next = "...F" + N(i + 1);
    // Both fields of a fragment lead to the next one, so the number of paths doubles at each
    // level: 40 levels make 2^40 paths, about 1.1 trillion, through only 41 fragments. The cost
    // stays small only if a pair of fields already compared is not compared again on each new
    // path.
    text += " fragment F" + N(i) + " on Human { x: friends { " + next + " } x: friends { " + next + " id } }";
  }
  return text + " fragment F" + N(depth) + " on Human { id }";
}

// Fields of one response name with different sub-selections: every pair is compared.
std::string ManySameName(size_t n) {
  std::string text = "{ dog {";
  // With n = 400 there are 400 * 399 / 2 = 79800 pairs. The inner aliases differ, so no pair
  // conflicts. The text comes to 9501 bytes, just under the limit, so the target still applies.
  for (size_t i = 0; i < n; ++i) text += " x: owner { y" + N(i) + ": name }";
  return text + " } }";
}

// The slowest documents of a 20-minute fuzzing run (on the tests' schema).
constexpr std::string_view kFuzzSlowest1 = R"({ dog { x8 name x:
































































































 nickname { barks: lives } } }
fragment A on Dog { ...{ ...B }opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog m rks: lives } } }
fragmt fragment B ont A on DB } fragment B on Dog { ...A mragment B on Dog {z...Aent A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog {animal}opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A mn Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog n DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog {animal}opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A mn Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog m rks: lives } } }
fragmt fragment B ont A on Dog m ...B } fragent A:on Dog { ...B  oApo} nm rks: lives } } }
fragmt fragment B ont A on Dog m ...B } fragent A:on Dog { ...B  oApo} n Dog { ...B }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF1{ ...B } fragment B on Dog { ...A gment A on DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog {animal}opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A mn Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog m rks: lives } } }
fragmt fragment B ont A on Dog m ...B } fragent A:on Dog { ...B  oApo} n Dog { ...B }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on Dog { ...B }op A on Dog {animal}opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A mn Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog m rks: lives } } }
fragmt fragment B ont A on Dog m ...B } fragmeed { name } })";
// A raw string, like the one before: line breaks and odd spacing belong to the document, and
// reformatting them would change what is measured.
constexpr std::string_view kFuzzSlowest2 = R"({ dog { x8 name x: nickname { barks: lives } } }
fragment A on Dog { ...B } fragment B on Dog { ...A ment A:on Dog { ...B  oApo} n Dog { ...B }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A onog { ...B  oApo} n Dog { ...B }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog m }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A onog { ...B  oApo} n Dog { ...B }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF1{ ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fragment B on Dog {z...A  ment A on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fr@agment B on Dog { ...A ad { argsnam x: name x: nicknam}
fragment A on Dog m rks: lives } } }
fragmt fragment B ont A on Dog m ...B } fragmeed  Dog m rks: lives } } }
fragmt fagmernt B ont A on Dog m ...B } fragmeed { nrks: lives } } }
fragmt fragment B ont A on Dog m ...B } fragmeed  Dog m rks: lives } } }
fragmt fagmernt B ont A on Dog m ...B } fragmeed { name } })";

constexpr std::string_view kTaskListing =
    "query Tasks { tasks { id title content priority dueDate createdAt updatedAt status { id code label } "
    "createdBy { id email } assignee { id email roles { id name } } } }";

// One case. name becomes the part of the benchmark's name after "BM_Validate/", and schema is null
// when it did not load.
struct Document {
  std::string name;
  std::shared_ptr<const Schema> schema;
  std::string text;
};

std::vector<Document> Documents() {
  const auto test = validation::TestSchema();
  const auto kuv = KuvSchema();
  // T has a field of its own type, which lets fragA below reach itself through x.
  const auto recursive = Load("t.graphql", "type T { x: T }  type Query { t: T }");
  // The cases share three schemas by pointer. In the cases made by the builders above, the name
  // ends in the size passed beside it, so the two must change together.
  return {
      {"typical/task_listing", kuv, std::string(kTaskListing)},
      {"typical/introspection", kuv, std::string(validation::kIntrospectionQuery)},
      {"spread_through_fields", recursive,
       "{ t { ...fragA } } fragment fragA on T { x { ...fragA x { ...fragA } } }"},
      {"kuv/spread_through_fields", kuv, std::string(validation::kKuvSpreadThroughFields)},
      {"found/mutual_spreads_1", test, std::string(validation::kSlowMutualSpreads1)},
      {"found/mutual_spreads_2", test, std::string(validation::kSlowMutualSpreads2)},
      {"found/mutual_spreads_3", test, std::string(validation::kSlowMutualSpreads3)},
      {"kuv/mutual_spreads_1", kuv, validation::OnTasks(validation::kSlowMutualSpreads1)},
      {"kuv/mutual_spreads_2", kuv, validation::OnTasks(validation::kSlowMutualSpreads2)},
      {"kuv/mutual_spreads_3", kuv, validation::OnTasks(validation::kSlowMutualSpreads3)},
      {"found/fuzz_slowest_1", test, std::string(kFuzzSlowest1)},
      {"found/fuzz_slowest_2", test, std::string(kFuzzSlowest2)},
      {"cycle/deep_250", test, DeepCycle(250)},
      {"cycle/wide_30", test, WideCycle(30)},
      {"cycle/through_fields_100", test, CycleThroughFields(100)},
      {"aliases_over_mutual_spreads_18", test, AliasesOverMutualSpreads(18)},
      {"parallel_chains_60", test, ParallelChains(60)},
      {"doubling_paths_40", test, DoublingPaths(40)},
      {"same_name_400", test, ManySameName(400)},
  };
}

// The library may call this several times with growing iteration counts until the minimum time is
// reached; each call parses again and begins with no samples.
void BM_Validate(benchmark::State& state, const Document& document) {
  auto parsed = Parse(Source{"bench", document.text});
  if (document.schema == nullptr || !parsed.ok()) {
    state.SkipWithError("the schema or the document does not load");
    return;
  }
  const ast::Document& ast = **parsed;
  std::vector<double> ms;
  // Reserved for the full count of iterations, so that push_back inside the loop does not allocate
  // and add to the allocs counter.
  ms.reserve(static_cast<size_t>(state.max_iterations));
  size_t errors = 0;
  const long long allocations_before = bench::Allocations();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = Validate(*document.schema, ast);
    // The second clock reading is taken before push_back runs and before result is destroyed, so
    // the sample covers Validate without either. The library's own time covers the loop body,
    // freeing the result included.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    errors = result.size();
    benchmark::DoNotOptimize(result);
  }
  const double allocations = static_cast<double>(bench::Allocations() - allocations_before);
  std::sort(ms.begin(), ms.end());
  // For an even count this is the upper of the two middle samples: with 4 it is the third
  // smallest. The loop has run at least once here, so ms is not empty.
  const double median = ms[ms.size() / 2];
  const double worst = ms.back();
  state.counters["bytes"] = static_cast<double>(document.text.size());
  state.counters["median_ms"] = median;
  state.counters["worst_ms"] = worst;
  state.counters["errors"] = static_cast<double>(errors);
  state.counters["allocs"] = allocations / static_cast<double>(state.iterations());
  if (document.text.size() >= kTargetBytes) {
    state.SetLabel("10 KB or more: no target");
  } else {
    // The slowest iteration decides, not the median, so a single slow one gives MISSED. The
    // outcome is only a label; the benchmark does not fail on it.
    state.SetLabel(worst <= kTargetMs ? "under 10 KB, at most 10 ms: kept"
                                      : "under 10 KB, at most 10 ms: MISSED");
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  // Static because the registered benchmarks hold references made with std::cref and run after
  // this lambda has returned; a plain local vector would leave them dangling.
  static const std::vector<Document> documents = Documents();
  for (const auto& document : documents) {
    benchmark::RegisterBenchmark(("BM_Validate/" + document.name).c_str(), BM_Validate, std::cref(document))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
  return true;
}();

}  // namespace
