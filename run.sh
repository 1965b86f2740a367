#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the settings program
# Harnix on a demo data root.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

# OSTREL_RUN_UNDER names a command the program itself runs under (the
# helpers and recorder-sim do not): scripts/valgrind.sh sets it.
under=()
[ -n "${OSTREL_RUN_UNDER:-}" ] && under=("$OSTREL_RUN_UNDER")

# Starts recorder-sim on a free port of 127.0.0.1 with the configuration $1
# and the idle limit $2 (seconds, 0 = none); sets $sim and $port, and stops
# the simulator when this script ends.
start_recorder_sim() {
  portfile=$(mktemp)
  "$build/bin/recorder-sim" --config "$1" --port 0 --idle-limit "$2" > "$portfile" &
  sim=$!
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -f "$portfile"' EXIT
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^PORT //p' "$portfile")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "recorder-sim did not start" >&2
    exit 1
  fi
}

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
  exec "${under[@]}" "$build/bin/lumbrik" "$clip"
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
  exec "${under[@]}" "$build/bin/axhost" "$progid"
fi
# --- end of axhost -----------------------------------------------------------
# --- Tulvar, the live-view client: ./run.sh tulvar -----------------------------
# Watches a simulated recorder live: tulvar-demo makes its configuration (16
# named cameras, a few scripted events, sound) and the password of its user,
# kept in $OSTREL_ROOT/tulvar-login.txt (readable by you only); recorder-sim
# serves it on a free port of 127.0.0.1 and is stopped when Tulvar ends. The
# password goes on Tulvar's command line, as the direct connection takes it,
# where other local users can see it.
if [ "${1:-}" = "tulvar" ]; then
  shift
  root=${OSTREL_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/ostrel}
  conf=$("$build/tool-bin/tulvar-demo") || exit 1
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "no display: set DISPLAY, or run under xvfb-run (xvfb-run -a ./run.sh tulvar)" >&2
    exit 1
  fi
  [ -n "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
  password=$(sed -n 's/^password: //p' "$root/tulvar-login.txt")
  start_recorder_sim "$conf" 600
  # The stored profile "Demo" follows the simulator to its port (Logout).
  "$build/tool-bin/tulvar-demo" --port "$port" || exit 1
  "${under[@]}" "$build/bin/tulvar" "/DDemo" "/A127.0.0.1" "/Utulvar" "/P$password" "/1$port" "$@" &
  tulvar=$!
  # Ending this script ends Tulvar, then the simulator.
  trap 'kill -TERM "$tulvar" 2>/dev/null' INT TERM
  wait "$tulvar" || wait "$tulvar" || true
  exit 0
fi
# --- end of Tulvar -------------------------------------------------------------

# --- Sarnek, the search client: ./run.sh sarnek -------------------------------
# Searches the recordings of a simulated recorder: the demo data root (user
# "demo"), a few minutes of recordings of today for several cameras made by
# mkclips (made again when they are not from this month), and recorder-sim on
# a free port of 127.0.0.1, stopped when Sarnek ends. The demo password goes
# on Sarnek's command line, where other local users can see it.
if [ "${1:-}" = "sarnek" ]; then
  shift
  root=${OSTREL_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/ostrel}
  "$build/tool-bin/harnix-demo" >/dev/null
  rec="$root/drives/d/sarnek-rec"
  stamp="$rec/made-on"
  today=$(date +%Y-%m-%d)
  if [ ! -f "$stamp" ] || [ "$(cut -c1-7 "$stamp")" != "$(date +%Y-%m)" ]; then
    rm -rf "$rec"
    mkdir -p "$rec"
    # Cameras 1-6, a few minutes in three hours of today; every other camera
    # with sound, every clip with the recorder's text.
    for cam in 0 1 2 3 4 5; do
      for hour in 08 12 16; do
        for minute in 05 20; do
          audio=none
          [ $((cam % 2)) -eq 0 ] && audio=pcm
          "$build/bin/mkclips" --codec 5 --resolution 1 --frames 600 --fps 10 --key 10 --audio "$audio" \
            --text 10 --channel "$cam" --start "$today $hour:$minute:0$cam.000" \
            "$rec/cam$cam-$hour$minute.mp4" >/dev/null
        done
      done
    done
    echo "$today" > "$stamp"
  fi
  conf="$root/drives/c/sarnek-sim.ini"
  mkdir -p "$(dirname "$conf")"
  ( umask 077
    printf '[Recorder]\r\nBoardType=2\r\nCameraCount=16\r\nRecordings=D:\\sarnek-rec\r\nPictures=recorded\r\nSound=1\r\n[Camera1]\r\nRecordKind=2\r\n[Camera2]\r\nRecordKind=5\r\n[Camera3]\r\nRecordKind=7\r\n[Users]\r\nUseRegistry=1\r\n' > "$conf" )
  password=$(sed -n 's/^password: //p' "$root/demo-login.txt")
  start_recorder_sim "$conf" 0
  if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    echo "No X11 display: run ./run.sh sarnek from a desktop session, or: xvfb-run -a ./run.sh sarnek" >&2
    exit 0
  fi
  [ -n "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
  "${under[@]}" "$build/bin/sarnek" "/r127.0.0.1" "/p$port" "/ademo" "/b$password" &
  sarnek=$!
  # Ending this script ends Sarnek (as its exit button does), then the simulator.
  trap 'kill -TERM "$sarnek" 2>/dev/null' INT TERM
  wait "$sarnek" || wait "$sarnek" || true
  exit 0
fi
# --- end of Sarnek -------------------------------------------------------------

# --- Yarlow and Nestrel: ./run.sh yarlow | ./run.sh nestrel [YYYYMMDDhhmmss[mmm]] --
# Both search a simulated recorder: the demo data root (user "demo", its
# password in the private file demo-login.txt), a few minutes of recordings
# of today for two cameras made once a day by mkclips, POS lines for the
# text search, and recorder-sim on a free port of 127.0.0.1, stopped when the
# program ends. The password goes on the program's command line, as the
# search client passes it, where other local users can see it.
if [ "${1:-}" = "yarlow" ] || [ "${1:-}" = "nestrel" ]; then
  program=$1
  shift
  root=${OSTREL_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/ostrel}
  "$build/tool-bin/harnix-demo" >/dev/null
  rec="$root/drives/d/smart-rec"
  stamp="$rec/made-on"
  today=$(date +%Y-%m-%d)
  day=$(date +%Y%m%d)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$today scripted" ]; then
    rm -rf "$rec"
    mkdir -p "$rec"
    for cam in 0 1; do
      for minute in 10 11 12; do
        # A still scene with a grey block passing for two seconds at :10 and :40
        # (on the left half) and standing for a second at :25 (on the right).
        "$build/bin/mkclips" --codec 5 --resolution 1 --frames 600 --fps 10 --key 10 --audio none \
          --text 10 --channel "$cam" --start "$today 10:$minute:00.000" --still \
          --object 20,40,64,64,100,120,4,0 --object 220,60,80,80,250,260 --object 20,180,64,64,400,420,4,-2 \
          "$rec/cam$cam-10$minute.mp4" >/dev/null
      done
    done
    echo "$today scripted" > "$stamp"
  fi
  conf="$root/drives/c/smart-sim.ini"
  mkdir -p "$(dirname "$conf")"
  ( umask 077
    {
      printf '[Recorder]\r\nBoardType=2\r\nCameraCount=16\r\nRecordings=D:\\smart-rec\r\nPictures=recorded\r\nMotionEvery=5\r\n'
      printf '[Pos]\r\nFields=1Amount,2Time,0Void,\r\nCount=4\r\n'
      printf 'Line0=%s 10:10:12.000|0|SALE Amount=12.50 Time=101012\r\n' "$today"
      printf 'Line1=%s 10:10:40.500|0|REFUND Amount=3.20 Time=101040\r\n' "$today"
      printf 'Line2=%s 10:11:05.000|0|SALE Amount=99.99 Time=101105\r\n' "$today"
      printf 'Line3=%s 10:12:30.000|1|SALE Amount=7.00 Time=101230\r\n' "$today"
      printf '[Users]\r\nUseRegistry=1\r\n'
    } > "$conf" )
  password=$(sed -n 's/^password: //p' "$root/demo-login.txt")
  start_recorder_sim "$conf" 0
  if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    echo "No X11 display: run ./run.sh $program from a desktop session, or: xvfb-run -a ./run.sh $program" >&2
    exit 0
  fi
  # Nestrel places its own window, which only X11 allows.
  [ -n "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
  if [ "$program" = "yarlow" ]; then
    "${under[@]}" "$build/bin/yarlow" "/r127.0.0.1" "/h0" "/p$port" "/ademo" "/b$password" "/c0" "/t${day}101000"
  else
    "${under[@]}" "$build/bin/nestrel" "/r127.0.0.1" "/p$port" "/ademo" "/b$password" "/c0" "/t${1:-${day}101030}"
  fi
  exit 0
fi
# --- end of Yarlow and Nestrel ---------------------------------------------------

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
exec "${under[@]}" "$build/bin/harnix" "$@"
