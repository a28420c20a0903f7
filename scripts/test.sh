#!/usr/bin/env bash
# Builds everything and runs every test. BUILD_DIR and KUV_CMAKE_ARGS select other builds (CI uses
# them for the sanitizer run); KUV_SKIP_INSTALL=1 skips the package check.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ "${KUV_SKIP_INSTALL:-0}" == 1 ]] || scripts/install-deps.sh
build="${BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KUV_CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
