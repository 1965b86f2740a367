#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts its main program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

# --- Lumbrik, the clip player: ./run.sh lumbrik [CLIP] ----------------------
# Plays CLIP, or else a demo clip that mkclips makes once on drive C: of the
# data root (where the player's Open dialog starts), with an mp4info.txt
# that names its site and camera.
if [ "${1:-}" = "lumbrik" ]; then
  shift
  clip=${1:-}
  if [ -z "$clip" ]; then
    root=${OSTREL_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/ostrel}
    clips="$root/drives/c/clips"
    clip="$clips/demo.mp4"
    if [ ! -f "$clip" ]; then
      mkdir -p "$clips"
      "$build/bin/mkclips" --codec 5 --resolution 15 --frames 300 --key 10 --audio mixed --text 5 "$clip"
      printf '[INFO]\r\nSITENAME=Demo site\r\nCAMERA_NAME01=Front gate\r\n' > "$clips/mp4info.txt"
    fi
  fi
  exec "$build/bin/lumbrik" "$clip"
fi
# --- end of Lumbrik ----------------------------------------------------------

main="$build/bin/harnix"
if [ ! -x "$main" ]; then
  echo "Nothing to start yet: the platform layer is built and tested, but no program of the suite is built yet."
  exit 0
fi
exec "$main" "$@"
