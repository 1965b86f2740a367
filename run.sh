#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts its main program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

main="$build/bin/harnix"
if [ ! -x "$main" ]; then
  echo "Nothing to start yet: the platform layer is built and tested, but no program of the suite is built yet."
  exit 0
fi
exec "$main" "$@"
