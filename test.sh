#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

jobs=$(nproc)
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300
