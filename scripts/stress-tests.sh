#!/usr/bin/env bash
# Runs the whole test suite of a built tree while every core this process may
# use is kept busy by a spinning process of its own: a test that passes only
# on an idle machine fails here.
#
#   scripts/stress-tests.sh [CTEST ARGUMENTS...]
#
# The spinners are as many as the cores the process's affinity allows (nproc:
# run it under taskset to keep it to some cores), and end with the run. Extra
# arguments go to ctest (-R PATTERN to stress some tests only). The exit
# status is ctest's.
#
# Environment: OSTREL_BUILD_DIR (default build; built beforehand, as by
# ./test.sh), OSTREL_STRESS_JOBS (ctest's parallel jobs, default nproc),
# OSTREL_STRESS_TIMEOUT (each test's time-out in seconds, default 600).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${OSTREL_BUILD_DIR:-build}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no built tree in $build: build it first (./test.sh or cmake --build $build)" >&2
  exit 2
fi
cores=$(nproc)
jobs=${OSTREL_STRESS_JOBS:-$cores}
timeout=${OSTREL_STRESS_TIMEOUT:-600}

spinners=()
stop_spinners() {
  for pid in "${spinners[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${spinners[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  spinners=()
}
trap stop_spinners EXIT
trap 'exit 130' INT TERM

for _ in $(seq "$cores"); do
  # A busy loop of the shell itself: no child to outlive the run.
  bash -c 'while :; do :; done' &
  spinners+=("$!")
done

echo "== $cores spinning processes, ctest -j $jobs in $build"
start=$(date +%s)
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout "$timeout" "$@") || status=$?
echo "== ctest exit $status after $(($(date +%s) - start)) s under load"
exit "$status"
