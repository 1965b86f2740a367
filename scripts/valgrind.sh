#!/usr/bin/env bash
# Runs a program of the suite under valgrind's memcheck with the suite's
# suppressions (scripts/valgrind/*.supp: reports from third-party code that
# would drown the suite's own).
#
#   scripts/valgrind.sh NAME [ARGUMENTS...]
#
# NAME is one of the programs ./run.sh starts (harnix, tulvar, sarnek, yarlow,
# nestrel, lumbrik, axhost): ./run.sh NAME ARGUMENTS... then sets everything up
# as usual (demo data, recorder-sim) and only the program itself runs under
# memcheck. Any other NAME is a program in <build>/bin (recorder-sim, mkclips,
# ...), run directly with the arguments.
#
# Memcheck's report goes to standard error, or to the file OSTREL_VALGRIND_LOG
# names; VALGRIND_OPTS adds options of your own (--leak-check=full, ...).
# Environment: OSTREL_BUILD_DIR (default build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Called back by run.sh as the command the program runs under.
if [ -n "${OSTREL_VALGRIND_WRAP:-}" ]; then
  unset OSTREL_VALGRIND_WRAP OSTREL_RUN_UNDER
  # Children that system libraries fork (and exec) would each print a second
  # report, charging them with the parent's heap as it was at the fork: only
  # the program itself is checked.
  options=(--tool=memcheck --error-limit=no --num-callers=30 --child-silent-after-fork=yes)
  for supp in "$here"/valgrind/*.supp; do
    options+=("--suppressions=$supp")
  done
  [ -n "${OSTREL_VALGRIND_LOG:-}" ] && options+=("--log-file=$OSTREL_VALGRIND_LOG")
  # The report names the program's command line, which may carry a
  # password (run.sh passes the demo's): readable by you only.
  umask 077
  exec valgrind "${options[@]}" "$@"
fi

if [ $# -lt 1 ]; then
  echo "usage: scripts/valgrind.sh NAME [ARGUMENTS...]" >&2
  exit 2
fi
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 2
fi
cd "$here/.."
name=$1
shift
case "$name" in
  harnix | tulvar | sarnek | yarlow | nestrel | lumbrik | axhost)
    export OSTREL_RUN_UNDER="$here/valgrind.sh" OSTREL_VALGRIND_WRAP=1
    # run.sh's own steps (setup, build, demo data) run as usual; the
    # variable reaches only the command that starts the program.
    exec ./run.sh "$name" "$@"
    ;;
esac
program="${OSTREL_BUILD_DIR:-build}/bin/$name"
if [ ! -x "$program" ]; then
  echo "no program $program: build first, or name one of harnix tulvar sarnek yarlow nestrel lumbrik axhost" >&2
  exit 2
fi
OSTREL_VALGRIND_WRAP=1 exec "$here/valgrind.sh" "$program" "$@"
