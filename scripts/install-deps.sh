#!/usr/bin/env bash
# Installs the Debian 12 packages kuv builds and tests with. Idempotent, non-interactive.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libboost1.81-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libcrypt-dev libssl-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  wrk curl
)
if [[ "${KUV_WITH_NODE:-1}" == 1 ]]; then
  packages+=(nodejs)
  # Debian ships npm apart from nodejs; a NodeSource nodejs brings its own npm and conflicts with Debian's.
  command -v npm >/dev/null || packages+=(npm)
fi
# Headless Chromium for the playground's browser check: large, so only on request.
if [[ "${KUV_WITH_BROWSER:-0}" == 1 ]]; then
  packages+=(chromium)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
