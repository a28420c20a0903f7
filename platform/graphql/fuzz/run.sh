#!/usr/bin/env bash
# Builds the parser fuzz target with clang and runs it for the given number of seconds (default 60).
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${KUV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
compiler="$(command -v clang++ || command -v clang++-14)"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target platform_graphql_parser_fuzz

corpus="$build/corpus/parser"
mkdir -p "$corpus"
# Seeds: every kind of definition, so the run starts from valid documents.
printf '%s' '{ a(b: [1, 2.5, "s", """x""", $v, {c: null}]) @include(if: true) { ...F ... on T { d } } }' \
  >"$corpus/seed-query"
printf '%s' 'query Q($a: [Int!]! = [1]) { x: f } fragment F on T { g }' >"$corpus/seed-operation"
printf '%s' '"d" type A implements B & C @d(a: 1) { f("x" a: Int = 1): [A!]! } union U = A | B
enum E { X Y } input I { a: Int = 2 } scalar S directive @d(a: Int) repeatable on FIELD | QUERY
extend type A { g: Int } schema { query: A }' >"$corpus/seed-schema"

"$build/platform_graphql_parser_fuzz" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1
