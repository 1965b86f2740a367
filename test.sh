#!/usr/bin/env bash
# Installs what is missing, builds the suite and its benchmarks, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")"

# With OSTREL_PHASE_LOG naming a file, every step appends a line
# "<step> <wall s> <user s> <sys s>" to it (scripts/ci-time.sh reads them).
phase() {
  local name=$1
  shift
  if [ -z "${OSTREL_PHASE_LOG:-}" ]; then
    "$@"
    return
  fi
  local TIMEFORMAT="$name %R %U %S"
  { time "$@" 2>&3; } 3>&2 2>>"$OSTREL_PHASE_LOG"
}

phase packages ./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
jobs=$(nproc)
# Tests want line tables only (OSTREL_DEBUG_INFO=full for a debugger's build).
debug_info=${OSTREL_DEBUG_INFO:-lines}

phase configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_DEBUG_INFO="$debug_info" -DOSTREL_BENCH=ON >/dev/null
# Everything, the benchmarks included, so that one that stops compiling is
# seen here; running them stays a separate step (bench/README.md).
phase build cmake --build "$build"

phase tests bash -c "cd '$build' && ctest --output-on-failure -j '$jobs' --timeout 300"

# The fuzz corpora (every fuzz/<name>/corpus/ has a <name>_corpus runner) run
# again under AddressSanitizer and UndefinedBehaviorSanitizer; only those
# runners and the libraries they reach are built there.
asan="${build}-sanitize"
corpus_targets=()
for dir in fuzz/*/corpus/; do
  corpus_targets+=("$(basename "$(dirname "$dir")")_corpus")
done
if [ ${#corpus_targets[@]} -gt 0 ]; then
  phase sanitize-configure cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTREL_DEBUG_INFO=lines -DOSTREL_SANITIZE=ON >/dev/null
  phase sanitize-build cmake --build "$asan" --target "${corpus_targets[@]}"
  phase sanitize-tests bash -c "cd '$asan' && ctest --output-on-failure -j '$jobs' --timeout 600 -R '_corpus\$'"
fi
