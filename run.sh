#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the settings program
# Harnix on a demo data root.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

# --- Lumbrik, the clip player: ./run.sh lumbrik [CLIP] ----------------------
# Opens CLIP (Play starts it), or else a demo clip that mkclips makes once on drive C: of the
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

# --- axhost, the controls' host: ./run.sh axhost [PROGID] -------------------
# Registers both embeddable controls in the data root and opens the calendar
# (or the control named) in axhost under X11.
if [ "${1:-}" = "axhost" ]; then
  shift
  progid=${1:-Zandrik.OstrelCalc}
  "$build/bin/axhost" --register "$build/bin/libzandrik.so" >/dev/null
  "$build/bin/axhost" --register "$build/bin/libjorvel.so" >/dev/null
  if [ -z "${DISPLAY:-}" ]; then
    echo "No X11 display: DISPLAY is not set. Try: xvfb-run -a ./run.sh axhost $progid"
    exit 0
  fi
  export QT_QPA_PLATFORM=xcb
  exec "$build/bin/axhost" "$progid"
fi
# --- end of axhost -----------------------------------------------------------

# The data root is $OSTREL_ROOT (default ~/.local/share/ostrel). On first
# run it gets a settings file and a user "demo"; existing data stays as it is.
"$build/tool-bin/harnix-demo"

if [ -z "${DISPLAY:-}" ]; then
  cat <<MSG

No X11 display: DISPLAY is not set. Harnix is a desktop program that places
its windows itself, which needs X11 (under Wayland, XWayland gives DISPLAY).
Run ./run.sh from a desktop session, or on a virtual display:
    sudo apt-get install xvfb && xvfb-run -a ./run.sh
Every window is also exercised offscreen by ./test.sh; pictures of the main
windows land in $build/screenshots/.
MSG
  exit 0
fi

export QT_QPA_PLATFORM=xcb
exec "$build/bin/harnix" "$@"
