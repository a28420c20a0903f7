#!/usr/bin/env bash
# Loads the HTTP layer's benchmark server with wrk: keep-alive, 64 connections, a wrk thread per core;
# prints wrk's figures and the server's CPU time per request.
# Usage: bench/http/run.sh [build-dir]   (environment: PORT, DURATION, CONNECTIONS, SERVER_THREADS)
set -euo pipefail

build_dir=${1:-build}
server="$build_dir/bench/http/http_bench_server"
port=${PORT:-18080}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
cores=$(nproc)

if [[ ! -x "$server" ]]; then
  echo "no $server; build the target http_bench_server first" >&2
  exit 1
fi
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }

"$server" "$port" "${SERVER_THREADS:-0}" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.05
done

# User and system clock ticks of all the server's threads.
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$server_pid/stat"; }

echo "wrk: $connections connections, $cores threads, $duration, keep-alive, GET http://127.0.0.1:$port/"
before=$(cpu_ticks)
report=$(wrk --latency -t "$cores" -c "$connections" -d "$duration" "http://127.0.0.1:$port/")
after=$(cpu_ticks)
echo "$report"
requests=$(awk '/requests in/ { print $1 }' <<<"$report")
awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="$requests" \
  'BEGIN { if (n > 0) printf "server CPU: %.1f us/request\n", ticks / hz * 1e6 / n }'
