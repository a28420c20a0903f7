#!/usr/bin/env bash
# The playground check against the real server: starts kuv in a fresh directory on a free port and runs
# the browser check against its "/".
# Usage: playground_server_check.sh KUV_BINARY NODE CHECK_MJS NODE_MODULES SCREENSHOT
set -euo pipefail
kuv="$1" node="$2" check="$3" modules="$4" shot="$5"
dir="$(mktemp -d)"
port="$("$node" -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')"
cleanup() { [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
(cd "$dir" && PORT="$port" exec "$kuv" >"$dir/out.log" 2>"$dir/err.log") &
pid=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
"$node" "$check" --node-modules "$modules" --screenshot "$shot" "http://127.0.0.1:$port/"
