#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds (default 60): the parser, then
# parsing with validation and variable coercion. Further arguments pick targets ("parser", "validation").
set -euo pipefail
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(parser validation)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${KUV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
compiler="$(command -v clang++ || command -v clang++-14)"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for target in "${targets[@]}"; do
  cmake --build "$build" --target "platform_graphql_${target}_fuzz"
done

seed_parser() {
  local corpus="$1"
  # Seeds: every kind of definition, so the run starts from valid documents.
  printf '%s' '{ a(b: [1, 2.5, "s", """x""", $v, {c: null}]) @include(if: true) { ...F ... on T { d } } }' \
    >"$corpus/seed-query"
  printf '%s' 'query Q($a: [Int!]! = [1]) { x: f } fragment F on T { g }' >"$corpus/seed-operation"
  printf '%s' '"d" type A implements B & C @d(a: 1) { f("x" a: Int = 1): [A!]! } union U = A | B
enum E { X Y } input I { a: Int = 2 } scalar S directive @d(a: Int) repeatable on FIELD | QUERY
extend type A { g: Int } schema { query: A }' >"$corpus/seed-schema"
}

seed_validation() {
  local corpus="$1"
  # Seeds against the validation tests' schema: valid documents, some with variables after a NUL byte.
  printf '%s' 'query Q($f: Filter, $s: [Size!], $by: PetBy!) { dog { name owner { pets { ... on Cat { lives } } } }
args { filter(filter: $f) petBy(by: $by) { name } multiple(req1: 1, req2: 2) } dogs(sizes: $s) { ...D } }
fragment D on Dog { barks size doesKnow(command: SIT) }' >"$corpus/seed-valid"
  printf '%s\0%s' 'query Q($f: Filter!, $l: [String]) { args { filter(filter: $f) list(values: $l) } }' \
    '{"f": {"required": true, "names": ["a"], "nested": {"required": false}}, "l": "one"}' >"$corpus/seed-variables"
  printf '%s' '{ dog { x: name x: nickname ...A } pet { ... on Dog { barks } ... on Cat { barks: lives } } }
fragment A on Dog { ...B } fragment B on Dog { ...A } subscription S { barked { name } meowed { name } }' \
    >"$corpus/seed-invalid"
}

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  "seed_$target" "$corpus"
  # Documents that were once slow or crashed stay seeds of every run.
  if [ -d "$here/seeds/$target" ]; then cp "$here/seeds/$target"/* "$corpus/"; fi
  # KUV_FUZZ_FLAGS adds libFuzzer options (later ones win), e.g. "-timeout=2" to catch slow inputs sooner.
  # shellcheck disable=SC2086
  "$build/platform_graphql_${target}_fuzz" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 ${KUV_FUZZ_FLAGS:-}
done
