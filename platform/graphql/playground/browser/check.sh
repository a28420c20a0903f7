#!/usr/bin/env bash
# Checks the playground served at BASE_URL (default http://127.0.0.1:8080/) in headless Chromium.
# BUILD_DIR (default build) is the CMake build tree that holds the check's npm packages; the screenshot lands
# there too.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../../.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
out="$build/platform/graphql/playground/browser"
[[ -f "$out/npm-ci.stamp" ]] || cmake --build "$build" --target platform_graphql_playground_browser_deps
exec node "$here/check.mjs" --node-modules "$out/node_modules" --screenshot "$out/playground-check.png" \
  "${1:-http://127.0.0.1:8080/}"
