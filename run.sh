#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the settings program
# Harnix on a demo data root.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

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
