#!/usr/bin/env bash
# The real program on a real X server (Xvfb), driven by real X input (XTest through xdotool) and read
# back from the screen, as a user meets it: with a window manager (openbox) and without one.
#   xdisplay.sh <program folder> <phase>...   phases: wm nowm print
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
  wait_for 60 find_main || fail "no main window"
}

# The main window: the program's big window (its title is the program's name only as the window
# system's fallback, so it is found by class and size).
find_main() {
  local id
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    geometry "$id"
    if [ "$WW" -ge 1000 ]; then
      MAIN=$id
      return 0
    fi
  done
  return 1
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

# --- what a user does ----------------------------------------------------------------------

# The main window covers the screen and has painted its title bar (the empty screen is black).
main_fills_screen() {
  geometry "$MAIN"
  [ "$WX,$WY,$WW,$WH" = "0,0,1600,1000" ] && [ "$(pixel 800 10)" != "0,0,0" ]
}

# Menu ≡ of the title bar, then its item $1 (1 settings, 2 users, 3 status window, 4 about).
menu_item() {
  geometry "$MAIN"
  local right=$((WX + WW))
  click $((right - 70)) $((WY + 13))
  local ys=(0 32 57 84 111)
  click $((right - 100)) $((WY + ${ys[$1]}))
}

# A pixel of the screen as "r,g,b".
pixel() {
  import -display "$DISPLAY" -window root -crop "1x1+$1+$2" +repage miff:- |
    convert - -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:-
}
# A recording's picture at a place of the screen (an empty pane or cell is dark grey, the
# generated pictures are green or blue).
picture_at() {
  local p
  p=$(pixel "$1" "$2")
  local r=${p%%,*} rest=${p#*,}
  local g=${rest%%,*}
  [ -n "$g" ] && [ "$g" -gt 90 ] && [ "$g" -gt "$r" ]
}

settings_dialog() {
  step "settings: a check box and OK with the mouse write Player.ini; Cancel writes nothing"
  menu_item 1
  window "系统设置"
  local sx=$WX sy=$WY
  shot settings-open
  ini_is "$PLAYER_INI" VIDEO WATERMARK 1 && fail "watermark already set"
  click_in 30 275
  shot settings-checked
  click_in 400 544
  wait_gone "系统设置"
  wait_for 20 ini_is "$PLAYER_INI" VIDEO WATERMARK 1 || fail "OK did not write the setting"
  menu_item 1
  window "系统设置"
  [ "$WX,$WY" = "$sx,$sy" ] || fail "settings moved"
  click_in 30 275
  click_in 512 544
  wait_gone "系统设置"
  ini_is "$PLAYER_INI" VIDEO WATERMARK 1 || fail "Cancel wrote the setting"
  shot settings-closed
}

about_dialog() {
  step "about: OK with the mouse closes it"
  menu_item 4
  window "关于"
  shot about
  click_in 295 150
  wait_gone "关于"
}

other_korvane_window() {
  local id
  for id in $(xdotool search --onlyvisible --class '^korvane$'); do
    if [ "$id" != "$MAIN" ] && [ "$(xdotool getwindowname "$id")" = korvane ]; then
      TIP=$id
      return 0
    fi
  done
  return 1
}

user_dialogs() {
  step "users: the administrator's password, then a user added, all with the mouse"
  menu_item 2
  window "设置管理员密码"
  click_in 190 94
  xdotool type pw12
  click_in 190 128
  xdotool type pw12
  shot admin-password
  click_in 110 172
  window "用户管理"
  local ux=$WX uy=$WY
  shot users
  click_in 365 68
  window "添加用户"
  click_in 190 60
  xdotool type bob
  click_in 190 94
  xdotool type pw34
  click_in 190 128
  xdotool type pw34
  shot user-add
  click_in 110 172
  wait_for 20 other_korvane_window || fail "no message after adding the user"
  geometry "$TIP"
  shot user-saved
  click_in 150 148
  wait_gone "添加用户"
  grep -q '^value "bob"' "$XDG_CONFIG_HOME/player/registry" || fail "the user was not stored"
  WX=$ux WY=$uy
  click_in 404 16
  wait_gone "用户管理"
}

status_window_setup() {
  step "status window setup: a curve unticked and OK with the mouse write Player.ini"
  menu_item 3
  window "状态窗口设置"
  click_in 63 181
  shot status-setup
  click_in 138 368
  wait_gone "状态窗口设置"
  wait_for 20 ini_is "$PLAYER_INI" STATUS SHIELD 3001 || fail "the hidden curve was not written"
}

conversion_dialog() {
  step "conversion: opened from the control bar, closed with its close box"
  click 259 689
  window "视频转换"
  shot conversion
  click_in 556 16
  wait_gone "视频转换"
}

snapshot() {
  step "snapshot while playing: named by the picture's recording time, saved in the pictures folder"
  click 227 689
  window "Save As"
  shot snapshot-name
  xdotool key Return
  wait_gone "Save As"
  local dir=$HOME/Pictures/Korvane
  wait_for 20 compgen -G "$dir/*.jpg" >/dev/null || fail "no snapshot in $dir"
  local file
  file=$(compgen -G "$dir/*.jpg" | head -1)
  # The recording runs 10:00:00-10:00:20 on 2026-03-01; the first pane shows channel 1 (green).
  [[ $(basename "$file") =~ ^2026-03-01\ 10-00-(0[0-9]|1[0-9]|20)_1\.jpg$ ]] || fail "snapshot name: $file"
  local mean
  mean=$(convert "$file" -resize 1x1\! -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:-)
  local r=${mean%%,*} rest=${mean#*,}
  local g=${rest%%,*}
  [ "$g" -gt "$r" ] || fail "the snapshot is not channel 1's picture: mean $mean"
}

open_recording() {
  step "a recording opened with a double click plays"
  wait_for 30 picture_at 370 280 || fail "the folder's recording is not listed"
  click 370 280
  xdotool click --repeat 2 1
  wait_for 30 picture_at 100 150 || fail "no picture after the double click"
  shot playing
}

print_to_pdf() {
  step "print: notes typed in the notes window, Print, a PDF named in the file dialog"
  local pdf=$WORK/out/report-$PHASE.pdf
  click 328 689
  window "车辆报告"
  local px=$WX py=$WY
  window "备注"
  shot print-page
  click_in 260 518
  xdotool type "Brake check $PHASE"
  click_in 472 657
  window "Save As"
  shot print-save-as
  # The file dialog opens with its name field chosen, as a user types it; Return saves.
  xdotool key ctrl+a
  xdotool type "$pdf"
  xdotool key Return
  wait_gone "Save As"
  wait_for 60 test -s "$pdf" || fail "no PDF"
  local text
  text=$(pdftotext "$pdf" -)
  grep -q "Brake check $PHASE" <<<"$text" || fail "the notes are not in the PDF: $text"
  grep -q "车辆报告" <<<"$text" || fail "the report page is not in the PDF: $text"
  shot printed
  WX=$px WY=$py
  click_in 508 14
  wait_gone "车辆报告"
  wait_gone "备注"
}

# --- phases -------------------------------------------------------------------------------

phase_wm() {
  PHASE=wm
  start_x wm
  start_wm
  start_korvane "$REC"
  wait_for 20 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  shot main
  settings_dialog
  about_dialog
  user_dialogs
  status_window_setup
  open_recording
  snapshot
  conversion_dialog
  print_to_pdf
  stop_korvane
}

# Printing alone, with a window manager (for trying it apart from the dialogs).
phase_print() {
  PHASE=print
  start_x print
  start_wm
  start_korvane "$REC"
  wait_for 20 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  open_recording
  print_to_pdf
  stop_korvane
}

phase_nowm() {
  PHASE=nowm
  start_x nowm
  start_korvane "$REC"
  wait_for 20 main_fills_screen || fail "main window not maximised without a window manager: $WW x $WH at $WX,$WY"
  shot main
  open_recording
  print_to_pdf
  stop_korvane
}

setup_home
make_recordings
for phase in "${PHASES[@]}"; do
  "phase_$phase"
done
echo "real-display test passed; screenshots in $SHOTS"
