#!/usr/bin/env bash
# The real program on a real X server (Xvfb), driven by real X input (XTest through xdotool) and read
# back from the screen, as a user meets it: with a window manager (openbox) and without one.
#   xdisplay.sh <program folder> <phase>...   phases: wm nowm
# Screenshots of each step go to $KORVANE_SHOTS/xdisplay. Exit 77 (skipped) unless KORVANE_XDISPLAY=1:
# the offscreen pass never runs it.
set -euo pipefail

if [ "${KORVANE_XDISPLAY:-}" != 1 ]; then
  echo "real-display test: runs in 'make test-xdisplay' (KORVANE_XDISPLAY=1)"
  exit 77
fi
BIN=$(cd "$1" && pwd)
shift
PHASES=("$@")
SHOTS=${KORVANE_SHOTS:-/tmp/korvane-shots}/xdisplay
mkdir -p "$SHOTS"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/xdisplay.XXXXXX")
PIDS=()

cleanup() {
  local pid
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    pid=${PIDS[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  shot "failed" || true
  exit 1
}
step() { echo "== $*"; }

# Polls a command until it succeeds, at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

SHOT_N=0
shot() {
  SHOT_N=$((SHOT_N + 1))
  import -display "$DISPLAY" -window root "$SHOTS/$(printf '%02d' $SHOT_N)-$PHASE-$1.png"
}

# --- the X server, window manager and program ------------------------------------------------

start_x() {
  local fd_file=$WORK/display.$1
  : >"$fd_file"
  Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -nolisten unix 9>"$fd_file" >"$WORK/xvfb.$1.log" 2>&1 &
  PIDS+=($!)
  wait_for 20 test -s "$fd_file" || fail "Xvfb did not start"
  export DISPLAY=:$(tr -d '\n' <"$fd_file")
}

wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$id" ]
}

start_wm() {
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  wait_for 20 wm_running || fail "openbox did not start"
}

start_korvane() {
  (cd "$WORK" && exec "$BIN/korvane" "$@") >>"$WORK/korvane.log" 2>&1 &
  KORVANE_PID=$!
  PIDS+=($KORVANE_PID)
  MAIN=$(timeout 60 xdotool search --sync --onlyvisible --name '^korvane$' | head -1) || fail "no main window"
}

stop_korvane() {
  kill "$KORVANE_PID" 2>/dev/null || true
  wait "$KORVANE_PID" 2>/dev/null || true
}

# The visible top-level window named $1 (waits up to 20 s); sets WX WY WW WH.
window() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1) || fail "window '$1' did not open"
  geometry "$id"
  WIN=$id
}

geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

wait_gone() { wait_for 20 window_gone "$1" || fail "window '$1' did not close"; }

# A click with the mouse at screen coordinates, the pointer moved there first (hover included).
click() {
  xdotool mousemove --sync "$1" "$2"
  xdotool click 1
}
# A click at a place inside the window found last.
click_in() { click $((WX + $1)) $((WY + $2)); }

ini_value() {
  sed -n "/^\[$2\]/,/^\[/s/^$3=//p" "$1" | tr -d '\r' | head -1
}
ini_is() { [ "$(ini_value "$1" "$2" "$3")" = "$4" ]; }

# --- fixtures -------------------------------------------------------------------------------

setup_home() {
  export HOME=$WORK/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
    XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$WORK/runtime
  export QTWEBENGINE_DISABLE_SANDBOX=1
  unset QT_QPA_PLATFORM
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$WORK/out"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  PLAYER_INI=$XDG_CONFIG_HOME/player/Player.ini
}

make_recordings() {
  REC=$WORK/rec
  "$BIN/recgen" avi "$REC" --date 2026-03-01 --start 100000 --seconds 20 --channels 2 >/dev/null
}
