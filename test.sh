#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

jobs=$(nproc)
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)

# The fuzz corpora (every fuzz/<name>/corpus/ has a <name>_corpus runner) run
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan="${build}-sanitize"
corpus_targets=()
for dir in fuzz/*/corpus/; do
  corpus_targets+=("$(basename "$(dirname "$dir")")_corpus")
done
if [ ${#corpus_targets[@]} -gt 0 ]; then
  cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON >/dev/null
  cmake --build "$asan" --target "${corpus_targets[@]}"
  (cd "$asan" && ctest --output-on-failure -j "$jobs" --timeout 600 -R '_corpus$')
fi
