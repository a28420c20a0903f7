#!/usr/bin/env bash
# Builds the server and runs it in the current directory (port $PORT or 8080, database ./kuv.db).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src/build" --target kuv
exec "$src/build/kuv"
