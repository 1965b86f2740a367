#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own, and runs each
# for a while from its seed corpus.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]
#
# TARGET is a folder name under fuzz/ (netlink, decoder, ...); without one,
# or with "all", every target runs in turn. SECONDS is each target's time
# (default 60). New inputs the fuzzer finds go to <build>/fuzz-work/TARGET/
# corpus/ (the seed corpus in fuzz/TARGET/corpus/ is only read), crashes to
# <build>/fuzz-work/TARGET/crashes/; at the end a line per target gives its
# runs and whether it stayed clean. The exit status is 0 only when every
# target built and ran clean.
#
# Environment: OSTREL_FUZZ_BUILD_DIR (default build-fuzz), OSTREL_FUZZ_JOBS
# (build jobs, default 4), CC and CXX (default clang-14, clang++-14).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
build=${OSTREL_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${OSTREL_FUZZ_JOBS:-4}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [TARGET|all] [SECONDS]" >&2
  exit 2
fi

export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON >/dev/null

all_targets=()
while IFS= read -r name; do
  all_targets+=("$name")
done < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*\)_fuzz: .*/\1/p' | grep -v '^cmake_' | sort -u)

if [ "$target" = "all" ]; then
  targets=("${all_targets[@]}")
else
  targets=()
  for name in "${all_targets[@]}"; do
    [ "$name" = "$target" ] && targets=("$name")
  done
  if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz target named $target; there are: ${all_targets[*]}" >&2
    exit 2
  fi
fi

cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"

# A sanitizer report ends the run with the input that caused it; UB counts
# as a crash too. Leaks are not looked for: some targets keep a world (an
# application object, windows) from one input to the next on purpose.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

work="$build/fuzz-work"
summary=()
failed=0
for name in "${targets[@]}"; do
  dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/crashes" "$dir/root"
  seeds=()
  [ -d "fuzz/$name/corpus" ] && seeds=("fuzz/$name/corpus")
  log="$dir/last-run.log"
  echo "== $name: ${seconds}s"
  status=0
  OSTREL_ROOT="$(cd "$dir/root" && pwd)" "$build/fuzz/${name}_fuzz" \
    -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/" "$dir/corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
    result="clean"
  else
    result="FAILED (exit $status; see $log)"
    failed=1
    tail -n 30 "$log" >&2
  fi
  summary+=("$(printf '%-18s %10s runs %7s/s  %s' "$name" "${runs:-?}" "${rate:-?}" "$result")")
done

echo
printf '%s\n' "${summary[@]}"
exit "$failed"
