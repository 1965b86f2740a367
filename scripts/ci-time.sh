#!/usr/bin/env bash
# Times what CI runs: .ci/run on a fresh clone of the committed tree, pinned
# to two cores, with the compiler cache off. Prints wall and CPU time, the
# time of each step of ./test.sh, the 20 slowest translation units and the 20
# slowest tests, and then an incremental build after touching one source file
# of the settings program.
#
#   scripts/ci-time.sh [--cpus LIST] [--keep] [REV]
#
# --cpus   the processors to pin to (taskset list; default 0,1)
# --keep   keep the clone and its builds (they are removed otherwise)
# REV      what to clone (default HEAD)
set -euo pipefail

cpus=0,1
keep=0
rev=HEAD
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) rev=$1; shift ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ci-time.XXXXXX")
[ "$keep" -eq 1 ] || trap 'rm -rf "$work"' EXIT
src="$work/src"
git clone -q --no-hardlinks "$repo" "$src"
git -C "$src" checkout -q --detach "$(git -C "$repo" rev-parse "$rev")"

export CCACHE_DISABLE=1
export OSTREL_PHASE_LOG="$work/phases.txt"
: >"$OSTREL_PHASE_LOG"
ncpu=$(taskset -c "$cpus" nproc)
echo "ci-time: $(git -C "$src" log -1 --format='%h %s') on $ncpu processors ($cpus), log in $work/run.log"

status=0
/usr/bin/time -f "%e %U %S" -o "$work/total.txt" \
  taskset -c "$cpus" bash -c 'cd "$1" && ./.ci/run' _ "$src" >"$work/run.log" 2>&1 || status=$?

read -r wall user sys <"$work/total.txt"
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
echo
if [ "$status" -ne 0 ]; then
  echo "ci-time: .ci/run FAILED (exit $status); the end of its log:"
  tail -n 30 "$work/run.log"
fi
echo "wall $(minutes "$wall") min, CPU $(minutes "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')") min (user $(minutes "$user"), sys $(minutes "$sys"))"
echo
printf '%-20s %9s %9s\n' step "wall min" "CPU min"
while read -r name w u s; do
  printf '%-20s %9s %9s\n' "$name" "$(minutes "$w")" "$(minutes "$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')")"
done <"$OSTREL_PHASE_LOG"

# .ninja_log: start and end in ms of every step of the last build.
slowest_units() {
  [ -f "$1/.ninja_log" ] || return 0
  awk 'NR > 1 && $4 ~ /\.o$/ { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$1/.ninja_log" |
    sort -rn | awk 'NR <= 20'
}
echo
echo "20 slowest translation units (build/):"
slowest_units "$src/build"
echo
echo "20 slowest translation units (build-sanitize/):"
slowest_units "$src/build-sanitize"
echo
echo "20 slowest tests:"
cost="$src/build/Testing/Temporary/CTestCostData.txt"
[ -f "$cost" ] && awk 'NF == 3 { printf "%8.2f s  %s\n", $3, $1 }' "$cost" | sort -rn | awk 'NR <= 20'

# The edit-compile loop: one source file of the settings program changes.
if [ "$status" -eq 0 ]; then
  touched="$src/settings/core/app/SettingApp.cpp"
  [ -f "$touched" ] || touched=$(ls "$src"/settings/core/app/*.cpp | head -n 1)
  touch "$touched"
  /usr/bin/time -f "%e %U %S" -o "$work/incremental.txt" \
    taskset -c "$cpus" cmake --build "$src/build" >/dev/null
  read -r iw iu is <"$work/incremental.txt"
  echo
  echo "incremental build after touching ${touched#"$src"/}: ${iw} s wall, $(awk -v u="$iu" -v s="$is" 'BEGIN { print u + s }') s CPU"
fi
exit "$status"
