#!/usr/bin/env bash
# The real program on a real X server (Xvfb), driven by real X input (XTest through xdotool) and read
# back from the screen, as a user meets it: with a window manager (openbox) and without one. What it
# writes is read back: settings, user store, snapshot, converted clips (clip_length.py), exported GPS
# and sensor rows against the recording generator's drive (track.awk), copies and deletions, a PDF.
#   xdisplay.sh <program folder> <phase>...   phases: wm nowm print files longdays
# Screenshots of each step go to $KORVANE_SHOTS/xdisplay. Exit 77 (skipped) unless KORVANE_XDISPLAY=1:
# the offscreen pass never runs it.
set -euo pipefail

if [ "${KORVANE_XDISPLAY:-}" != 1 ]; then
  echo "real-display test: runs in 'make test-xdisplay' (KORVANE_XDISPLAY=1)"
  exit 77
fi
BIN=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
shift
PHASES=("$@")
SHOTS=${KORVANE_SHOTS:-/tmp/korvane-shots}/xdisplay
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
WORK=$(mktemp -d "${TMPDIR:-/tmp}/xdisplay.XXXXXX")
# A home of its own until each phase makes its user's: what the X server, the window manager and the
# generator write for a user stays out of the home of whoever runs the test.
export HOME=$WORK/home-start
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
  XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME"
# Processes this script started (or whose windows it found, as the program's restart), ended in
# reverse order at the end of each phase and on any exit.
PIDS=()
# Display numbers to use, one per phase (KORVANE_XDISPLAY_DISPLAYS="71 72"); without them Xvfb picks
# a free one itself.
read -r -a DISPLAYS <<<"${KORVANE_XDISPLAY_DISPLAYS:-}"
PHASE=start
FAILED=
KORVANE_PID=

# Whether a process runs (a child that ended but was not reaped yet does not).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The state follows the name in parentheses.
  stat=${stat##*) }
  [[ $stat != Z* ]]
}

# Ends a process: TERM, then KILL when it is still there after $2 seconds (default 10). Returns 1
# when it had to be killed.
end_process() {
  local pid=$1 limit=${2:-10} status=0
  kill -TERM "$pid" 2>/dev/null || true
  local end=$((SECONDS + limit))
  while alive "$pid" && [ $SECONDS -lt $end ]; do sleep 0.05; done
  if alive "$pid"; then
    echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) did not end on TERM within $limit s: killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
    status=1
  fi
  # Only children can be waited for; the restarted program belongs to init.
  wait "$pid" 2>/dev/null || true
  return $status
}

end_all() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    end_process "${PIDS[i]}" 10 || true
  done
  PIDS=()
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # A command that failed unexpectedly (set -e) ends the pass as a failed check does, with its reason.
  if [ $status -ne 0 ] && [ -z "$FAILED" ]; then
    echo "FAIL ($PHASE): a command failed (status $status): $BASH_COMMAND" >&2
    [ -z "${DISPLAY:-}" ] || { shot failed || true; report || true; }
  fi
  end_all
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# What stood on the screen and what the program logged last, for a failure's reason.
report() {
  local id
  echo "-- visible named windows (id, name, geometry):" >&2
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    geometry "$id" 2>/dev/null || continue
    echo "   $id '$(xdotool getwindowname "$id" 2>/dev/null)' ${WW}x${WH}+${WX}+${WY}" >&2
  done
  local log
  log=$(ls -t "${XDG_STATE_HOME:-$WORK}"/korvane/Log/*.log 2>/dev/null | head -1)
  if [ -n "$log" ]; then
    echo "-- the program's log, last lines ($log):" >&2
    tail -15 "$log" >&2
  fi
  echo "-- its output, last lines:" >&2
  tail -15 "$WORK/korvane.log" 2>/dev/null >&2 || true
}

fail() {
  FAILED=1
  echo "FAIL ($PHASE): $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    shot "failed" || true
    report || true
  fi
  echo "screenshots in $SHOTS" >&2
  exit 1
}
# Each step with the seconds since the pass started, for where its time goes.
step() { echo "== $PHASE (${SECONDS} s): $*"; }

# Polls a command until it succeeds, at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    # Often enough to follow the program, seldom enough to leave it the processor on a busy machine
    # (a look at the screen is three processes).
    sleep 0.1
  done
}

SHOT_N=0
shot() {
  SHOT_N=$((SHOT_N + 1))
  timeout 30 import -display "$DISPLAY" -window root "$SHOTS/$(printf '%02d' $SHOT_N)-$PHASE-$1.png"
}

# --- the X server, window manager and program ------------------------------------------------

# -noreset: by default the server resets when its last client leaves, and drops a client whose
# connection it accepted meanwhile; the pass's polling clients (xprop, xdotool) come and go while
# the window manager or the program connects, which then fails to open the display.
start_x() {
  local fd_file=$WORK/display.$1
  : >"$fd_file"
  if [ ${#DISPLAYS[@]} -gt 0 ]; then
    local number=${DISPLAYS[0]}
    DISPLAYS=("${DISPLAYS[@]:1}")
    Xvfb ":$number" -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset 9>"$fd_file" >"$WORK/xvfb.$1.log" 2>&1 &
  else
    Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -nolisten unix -noreset 9>"$fd_file" >"$WORK/xvfb.$1.log" 2>&1 &
  fi
  PIDS+=($!)
  wait_for 20 test -s "$fd_file" || fail "Xvfb did not start: $(cat "$WORK/xvfb.$1.log")"
  export DISPLAY=:$(tr -d '\n' <"$fd_file")
}

wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$id" ]
}

# The processes listening on the display's local sockets (abstract or path), for a failure's reason:
# with Xvfb choosing its display, no lock file says which server has the number.
display_listeners() {
  local line inode name owners
  while read -r line; do
    inode=$(awk '{ print $7 }' <<<"$line")
    name=$(awk '{ print $8 }' <<<"$line")
    owners=$(find /proc/[0-9]*/fd -lname "socket:\[$inode\]" 2>/dev/null | cut -d/ -f3 | sort -u |
      while read -r p; do echo -n "$p($(cat "/proc/$p/comm" 2>/dev/null)) "; done)
    echo -n "$name state $(awk '{ print $6 }' <<<"$line") by ${owners:-nobody}; "
  done < <(grep -a " [@/]*/tmp/.X11-unix/X${DISPLAY#:}\$" /proc/net/unix | awk '$6 == "01"')
}

start_wm() {
  # Started right after start_x: its server is the process added last.
  local server=${PIDS[-1]}
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  local pid=$!
  PIDS+=($pid)
  wait_for 20 wm_running || fail "openbox did not start on $DISPLAY (process $pid $(alive $pid && echo runs || echo ended);" \
    "root window: $(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1); its output: $(cat "$WORK/openbox.log");" \
    "our server $server $(alive "$server" && echo runs || echo ended), its log: $(cat "$WORK/xvfb.$PHASE.log");" \
    "listening on the display: $(display_listeners))"
}

start_korvane() {
  # A file manager of its own first on the program's PATH (its restarts inherit it): it notes the folder
  # it is asked to show.
  (cd "$WORK" && PATH=$WORK/bin:$PATH exec "$BIN/korvane" "$@") >>"$WORK/korvane.log" 2>&1 &
  KORVANE_PID=$!
  PIDS+=($KORVANE_PID)
  wait_for 60 main_or_end || fail "no main window"
}
main_or_end() {
  if ! alive "$KORVANE_PID"; then
    local status=0
    wait "$KORVANE_PID" || status=$?
    fail "the program ended before its main window showed (status $status)"
  fi
  find_main
}

# The main window: the program's big window (its title is the program's name only as the window
# system's fallback, so it is found by class and size).
find_main() {
  local id
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    geometry "$id" || continue
    if [ "$WW" -ge 1000 ]; then
      MAIN=$id
      return 0
    fi
  done
  return 1
}

# The program ends on TERM as from its close button, within a generous time.
stop_korvane() {
  end_process "$KORVANE_PID" 30 || fail "the program did not end on TERM"
}

# The visible top-level window whose name matches the pattern $1 (waits up to 30 s); sets WIN and
# WX WY WW WH.
window() {
  wait_for 30 find_window "$1" || fail "window '$1' did not open"
}
find_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
  [ -n "$id" ] && geometry "$id" || return 1
  WIN=$id
}

geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  [ -n "${WIDTH:-}" ] || return 1
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

# A window's place on the screen as the X server has it. For a window the window manager framed (Qt's
# own dialogs; the program's dialogs draw their own frame) xdotool adds the frame's offset once more.
screen_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  WX=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  WY=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
}

window_gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

wait_gone() { wait_for 30 window_gone "$1" || fail "window '$1' did not close"; }

# A click with the mouse at screen coordinates, the pointer moved there first (hover included); the
# left button unless $3 names another.
click() {
  pointer_to "$1" "$2"
  xdotool click "${3:-1}"
}
# The pointer moved to screen coordinates, once it is there. xdotool's --sync waits for the pointer to
# move, so on the place it already has it would wait for its own time-out (about 15 s).
pointer_to() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [ "$X,$Y" = "$1,$2" ] || xdotool mousemove --sync "$1" "$2"
}
# A click at a place inside the window found last.
click_in() { click $((WX + $1)) $((WY + $2)); }

# Text typed into the window found last, once it has the keyboard (a window manager gives it the
# focus some time after the click; keys sent before would go to the window that had it).
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
type_in() {
  wait_for 30 has_focus "$WIN" || fail "window $WIN did not get the keyboard"
  xdotool type "$1"
}
key_in() {
  wait_for 30 has_focus "$WIN" || fail "window $WIN did not get the keyboard"
  xdotool key "$1"
}

ini_value() {
  sed -n "/^\[$2\]/,/^\[/s/^$3=//p" "$1" | tr -d '\r' | head -1
}
ini_is() { [ "$(ini_value "$1" "$2" "$3")" = "$4" ]; }

# --- fixtures -------------------------------------------------------------------------------

# A new user for each phase: its own home and XDG folders.
setup_home() {
  export HOME=$WORK/home-$PHASE
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
    XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$WORK/runtime
  export QTWEBENGINE_DISABLE_SANDBOX=1
  unset QT_QPA_PLATFORM
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$WORK/out"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  PLAYER_INI=$XDG_CONFIG_HOME/player/Player.ini
  mkdir -p "$WORK/bin"
  OPENED=$WORK/opened-$PHASE
  cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$*" >>"$OPENED"
EOF
  chmod +x "$WORK/bin/xdg-open"
}

# The folder the program asked the desktop to show after the click of "$@" (a click_in), once it did:
# it must be $1 of the call, and the only one asked for.
shows_folder() {
  local want=$1
  shift
  rm -f "$OPENED"
  click_in "$@"
  wait_for 30 test -s "$OPENED" || fail "no folder shown after the click at $*"
  local got
  got=$(cat "$OPENED")
  [ "$got" = "${want%/}" ] || fail "the folder shown is '$got', not '${want%/}'"
}

make_recordings() {
  REC=$WORK/rec
  # A minute long: it still plays when the map is tried, however slowly the machine runs.
  "$BIN/recgen" avi "$REC" --date 2026-03-01 --start 100000 --seconds 60 --channels 2 >/dev/null
}

# --- what a user does ----------------------------------------------------------------------

# The main window covers the screen and has painted its title bar (the empty screen is black).
main_fills_screen() {
  geometry "$MAIN"
  [ "$WX,$WY,$WW,$WH" = "0,0,1600,1000" ] && [ "$(pixel 800 10)" != "0,0,0" ]
}

# Menu ≡ of the title bar, then its item $1 (1 settings, 2 users, 3 status window, 4 about),
# clicked once the menu is on the screen.
menu_item() {
  geometry "$MAIN"
  local right=$((WX + WW))
  click $((right - 70)) $((WY + 13))
  wait_for 30 find_popup || fail "menu ≡ did not open"
  # Four items, the last three each after a separator: their middles, measured in the menu.
  local ys=(0 12 37 64 91)
  click $((PX + PW / 2)) $((PY + ${ys[$1]}))
  wait_for 30 popup_gone || fail "menu ≡ did not close after its item"
}

# A small window of the program that is neither the main window nor the window found last: an open
# menu or list. Sets POPUP PX PY PW PH (and keeps WX WY WW WH of the window found last).
find_popup() {
  local id WX=$WX WY=$WY WW=$WW WH=$WH
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    [ "$id" != "$MAIN" ] && [ "$id" != "${WIN:-}" ] || continue
    geometry "$id" || continue
    if [ "$WW" -lt 400 ] && [ "$WH" -lt 300 ]; then
      POPUP=$id PX=$WX PY=$WY PW=$WW PH=$WH
      return 0
    fi
  done
  return 1
}
popup_gone() { ! xdotool search --onlyvisible --class '^korvane$' 2>/dev/null | grep -x "$POPUP" >/dev/null; }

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
  window "^系统设置$"
  local sx=$WX sy=$WY
  shot settings-open
  ini_is "$PLAYER_INI" VIDEO WATERMARK 1 && fail "watermark already set"
  click_in 30 275
  shot settings-checked
  click_in 400 544
  wait_gone "^系统设置$"
  wait_for 20 ini_is "$PLAYER_INI" VIDEO WATERMARK 1 || fail "OK did not write the setting"
  menu_item 1
  window "^系统设置$"
  [ "$WX,$WY" = "$sx,$sy" ] || fail "settings moved"
  click_in 30 275
  click_in 512 544
  wait_gone "^系统设置$"
  ini_is "$PLAYER_INI" VIDEO WATERMARK 1 || fail "Cancel wrote the setting"
  shot settings-closed
}

about_dialog() {
  step "about: OK with the mouse closes it"
  menu_item 4
  # Its title names the program after the word About.
  window "^关于( |$)"
  shot about
  click_in 295 150
  wait_gone "^关于( |$)"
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

# Menu ≡ → Users with no administrator yet: the password form, the password typed twice.
admin_password_form() {
  menu_item 2
  window "^设置管理员密码$"
  click_in 190 94
  type_in pw12
  click_in 190 128
  type_in pw12
}

user_dialogs() {
  step "users: the administrator's password, then a user added, all with the mouse"
  admin_password_form
  shot admin-password
  click_in 110 172
  window "^用户管理$"
  local ux=$WX uy=$WY
  shot users
  click_in 365 68
  window "^添加用户$"
  click_in 190 60
  type_in bob
  click_in 190 94
  type_in pw34
  click_in 190 128
  type_in pw34
  shot user-add
  click_in 110 172
  wait_for 20 other_korvane_window || fail "no message after adding the user"
  geometry "$TIP"
  shot user-saved
  click_in 150 148
  wait_gone "^添加用户$"
  local store=$XDG_CONFIG_HOME/player/registry
  grep -q '^value "bob"' "$store" || fail "the user was not stored"
  local before
  before=$(grep '^value "bob"' "$store")
  step "users: the user's password modified, then the user deleted, with the mouse"
  WX=$ux WY=$uy
  # The list's first row, then Modify.
  click_in 100 74
  click_in 365 150
  window "^修改用户$"
  click_in 190 94
  type_in pw56
  click_in 190 128
  type_in pw56
  shot user-modify
  click_in 110 172
  wait_for 30 other_korvane_window || fail "no message after modifying the user"
  geometry "$TIP"
  click_in 150 148
  wait_gone "^修改用户$"
  local after
  after=$(grep '^value "bob"' "$store") || fail "the modified user is gone"
  [ "$after" != "$before" ] || fail "the modified password was not stored"
  WX=$ux WY=$uy
  click_in 100 74
  click_in 365 109
  wait_for 30 other_korvane_window || fail "no question before deleting the user"
  geometry "$TIP"
  shot user-delete
  # OK, the left of two buttons.
  click_in $((WW / 2 - 55)) $((WH - 26))
  wait_for 30 eval '! other_korvane_window' || fail "the question stayed"
  grep -q '^value "bob"' "$store" && fail "the deleted user is still stored"
  WX=$ux WY=$uy
  click_in 404 16
  wait_gone "^用户管理$"
}

status_window_setup() {
  step "status window setup: a curve unticked and OK with the mouse write Player.ini"
  menu_item 3
  window "^状态窗口设置$"
  click_in 63 181
  shot status-setup
  click_in 138 368
  wait_gone "^状态窗口设置$"
  wait_for 20 ini_is "$PLAYER_INI" STATUS SHIELD 3001 || fail "the hidden curve was not written"
}

# The folder chooser (a Qt dialog), opened by a "change" button: the folder typed into its field, then
# Choose. The folder must exist and hold no folder: the field's completion list would cover Choose
# and take the click.
choose_folder() {
  window "^选择文件夹$"
  screen_geometry "$WIN"
  shot folder-chooser
  click_in 315 360
  type_in "$1/"
  click_in 577 360
  wait_gone "^选择文件夹$"
}

# The message that a conversion or export ($1, for the screenshot's name) finished: No (Yes would
# start a file manager).
finished_no() {
  wait_for 120 other_korvane_window || fail "no message that the $1 finished"
  geometry "$TIP"
  shot "$1-finished"
  click_in $((WW / 2 + 55)) $((WH - 26))
  wait_for 30 eval '! other_korvane_window' || fail "the message that the $1 finished stayed"
}

# The length of a converted clip from its container: "<seconds> <frames> <codec>".
clip_length() { python3 "$HERE/clip_length.py" "$1"; }
# A number in a range.
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

conversion_dialog() {
  step "conversion: channel 2 unticked, the start typed, MP4 ticked, the folder changed, Start; a playable clip of the range"
  click 259 689
  window "^视频转换$"
  local cx=$WX cy=$WY
  shot conversion
  local out=$WORK/out/convert
  mkdir -p "$out"
  # Channel 2's box in the list, then the start's seconds (a double click chooses them, a click before
  # it would make it a triple click, which chooses the whole text) from 00 to 50.
  click_in 23 116
  pointer_to $((cx + 250)) $((cy + 255))
  xdotool click --repeat 2 1
  type_in 50
  # MP4: both channels' pictures would make one; only channel 1 is chosen.
  click_in 20 354
  click_in 472 390
  choose_folder "$out"
  wait_for 20 ini_is "$PLAYER_INI" CONFIG PATH "$out/" || fail "the chosen conversion folder was not written"
  WX=$cx WY=$cy
  shot conversion-set
  click_in 288 497
  finished_no conversion
  # 10:00:50 to 10:01:00 of channel 1 only, named after the recording and the new start.
  local clips
  clips=$(ls "$out")
  [ "$clips" = 100050-000000-000-00-000.mp4 ] || fail "conversion output: $clips"
  local length
  length=$(clip_length "$out/$clips") || fail "the converted clip is not whole: $length"
  local seconds frames codec
  read -r seconds frames codec <<<"$length"
  between "$seconds" 9.5 10.5 && between "$frames" 245 255 && [ "$codec" = avc1 ] ||
    fail "the converted clip is not 10 s of H.264 at 25 pictures a second: $length"

  step "conversion: both channels, named by plate and time, channel 2's sound; Open shows the folder"
  # Channel 2 ticked again (the range and MP4 stay), the second naming rule and the second channel's
  # sound chosen from their lists.
  WX=$cx WY=$cy
  click_in 23 116
  local list
  for list in 289 323; do
    WX=$cx WY=$cy
    click_in 235 $list
    wait_for 30 find_popup || fail "the list at $list did not open"
    shot "conversion-list-$list"
    # Its second of two entries.
    click $((PX + PW / 2)) $((PY + PH * 3 / 4))
    wait_for 30 popup_gone || fail "the list at $list did not close"
  done
  shot conversion-named
  local day
  day=$(date +%Y%m%d)
  WX=$cx WY=$cy
  click_in 288 497
  wait_for 120 other_korvane_window || fail "no message that the second conversion finished"
  geometry "$TIP"
  shot conversion-2-finished
  shows_folder "$out" $((WW / 2 - 55)) $((WH - 26))
  wait_for 30 eval '! other_korvane_window' || fail "the message that the second conversion finished stayed"
  # The plate the recording names, the day and time of the conversion, the first channel's number.
  local named
  named=$(ls "$out" | grep -v "^$clips$")
  [[ $named =~ ^KV-2016_($day|$(date +%Y%m%d))_[0-2][0-9][0-5][0-9][0-5][0-9]_01\.mp4$ ]] || fail "conversion by plate and time: $named"
  length=$(clip_length "$out/$named") || fail "the converted clip is not whole: $length"
  read -r seconds frames codec <<<"$length"
  between "$seconds" 9.5 10.5 || fail "the clip named by plate and time is not 10 s long: $length"
  # Channel 2's tone, 550 Hz; channel 1's would be 440 Hz.
  local tone
  tone=$(python3 "$HERE/tone.py" "$out/$named") || fail "no sound in $named"
  between "$tone" 530 570 || fail "the clip's sound is not channel 2's 550 Hz tone: $tone Hz"
  WX=$cx WY=$cy
  shows_folder "$out" 535 390
  WX=$cx WY=$cy
  click_in 556 16
  wait_gone "^视频转换$"
}

# The export dialog's format list, then its entry $1 (0 TXT GPS, 1 TXT sensor, 2 KML, 3 Excel), clicked
# once the list is on the screen (it opens with the chosen entry over the box).
export_format() {
  click_in 220 306
  wait_for 30 find_popup || fail "the format list did not open"
  click $((PX + PW / 2)) $((PY + PH * (2 * $1 + 1) / 8))
  wait_for 30 popup_gone || fail "the format list did not close"
}

gps_export() {
  step "GPS export: the folder changed, the GPS and sensor texts and the KML exported with the mouse; their rows are the drive's"
  click 292 689
  window "^导出GPS数据$"
  local gwin=$WIN gx=$WX gy=$WY
  shot gps-export
  local out=$WORK/out/gps
  mkdir -p "$out"
  click_in 454 369
  choose_folder "$out"
  wait_for 20 ini_is "$PLAYER_INI" CONFIG GPSPATH "$out/" || fail "the chosen export folder was not written"
  local name=100000-000000-000-00-000.avi track=(-v seed=601 -v start=36000 -v rows=60 -f "$HERE/track.awk")
  # The same drive from 10:00:10 to 10:00:40.
  local range=(-v seed=601 -v start=36000 -v from=10 -v rows=31 -f "$HERE/track.awk")
  # The recording's drive: the generator's seed 1 plus its minute of the day, 600.
  WX=$gx WY=$gy
  click_in 475 466
  finished_no gps-text-export
  local diff
  diff=$(awk -v kind=gps "${track[@]}" "$out/${name}_GPS.txt") || fail "GPS text export: $diff"
  WX=$gx WY=$gy
  export_format 1
  click_in 475 466
  finished_no sensor-text-export
  diff=$(awk -v kind=sensor "${track[@]}" "$out/${name}_SENSOR.txt") || fail "sensor text export: $diff"
  WX=$gx WY=$gy
  export_format 2
  shot gps-export-kml
  click_in 475 466
  finished_no kml-export
  # The track's points are the valid fixes of the text export, in their order.
  diff=$(diff <(sed -n '/<LineString>/,/<\/LineString>/s/^\([0-9.]*,[0-9.]*,0\)$/\1/p' "$out/$name.kml") \
    <(awk -F, 'NR > 1 && $2 == 1 { print $3 "," $4 ",0" }' "$out/${name}_GPS.txt")) || fail "KML track: $diff"

  step "GPS export: a range typed, Excel, one file a channel, then channel 1 unticked; the rows are the range's; Open shows the folder"
  WIN=$gwin WX=$gx WY=$gy
  export_format 3
  # "All in one file" unticked; the range from 10:00:10 to 10:00:40: the start's seconds, the end's
  # minutes and seconds, each chosen with a double click (a click before it would make it a triple
  # click) and typed.
  click_in 20 335
  local field
  for field in "247 10" "444 00" "466 40"; do
    pointer_to $((gx + ${field% *})) $((gy + 272))
    xdotool click --repeat 2 1
    type_in "${field#* }"
  done
  shot gps-export-excel
  click_in 475 466
  wait_for 120 other_korvane_window || fail "no message that the Excel export finished"
  geometry "$TIP"
  shot excel-export-finished
  shows_folder "$out" $((WW / 2 - 55)) $((WH - 26))
  wait_for 30 eval '! other_korvane_window' || fail "the message that the Excel export finished stayed"
  # A workbook a channel, each with the rows of 10:00:10 to 10:00:40, GPS and sensor; Debian's python
  # reads them (python3-xlrd).
  local channel kind book
  for channel in 00 01; do
    book=$out/100000-000000-000-$channel-000.avi.xls
    [ -s "$book" ] || fail "no workbook for channel $channel: $(ls "$out")"
    for kind in gps sensor; do
      diff=$(/usr/bin/python3 "$HERE/xls_rows.py" "$book" $kind 36000 10 | awk -v kind=$kind "${range[@]}") ||
        fail "Excel export of channel $channel, $kind: $diff"
    done
  done
  # Channel 1 unticked, the GPS text: only channel 2's file, of the same range.
  WX=$gx WY=$gy
  click_in 23 97
  export_format 0
  click_in 475 466
  finished_no gps-channel-2-export
  diff=$(awk -v kind=gps "${range[@]}" "$out/100000-000000-000-01-000.avi_GPS.txt") || fail "GPS text export of channel 2: $diff"
  [ "$(ls "$out" | wc -l)" -eq 6 ] || fail "not one more file after the export of channel 2: $(ls "$out")"
  # The folder's Open button, and the target's, which shows the folder that holds it.
  WX=$gx WY=$gy
  shows_folder "$out" 517 369
  shows_folder "$out" 517 399
  WX=$gx WY=$gy
  click_in 542 15
  wait_gone "^导出GPS数据$"
}

# The picture of the title bar's maximise button, read from the screen with the pointer away from
# it: "maximise" (one window: its left edge at 3,4 is dark, 5,2 is not) or "restore" (two windows:
# the other way round). The bar lies inside the window's 1-pixel border.
max_button_is() {
  geometry "$MAIN"
  pointer_to $((WX + WW / 2)) $((WY + 30))
  local dark
  dark=$(import -display "$DISPLAY" -window root -crop "14x14+$((WX + WW - 38))+$((WY + 6))" +repage miff:- |
    convert - -colorspace gray -format '%[fx:p{3,4}.r<0.5] %[fx:p{5,2}.r<0.5]' info:-)
  case $1 in
  maximise) [ "$dark" = "1 0" ] ;;
  restore) [ "$dark" = "0 1" ] ;;
  esac
}
maximise_button() {
  step "title bar: the maximise button restores and maximises the window; its picture follows the state"
  wait_for 20 max_button_is restore || fail "the maximised window's button does not show restore"
  shot max-button-maximised
  geometry "$MAIN"
  click $((WX + WW - 30)) $((WY + 12))
  wait_for 20 eval '! main_fills_screen' || fail "the maximise button did not restore the window"
  wait_for 20 max_button_is maximise || fail "the restored window's button does not show maximise"
  shot max-button-restored
  geometry "$MAIN"
  click $((WX + WW - 30)) $((WY + 12))
  wait_for 20 main_fills_screen || fail "the maximise button did not maximise the window: $WW x $WH at $WX,$WY"
  wait_for 20 max_button_is restore || fail "the maximised again window's button does not show restore"
}

# A message of the program other than the window $1, once it is on the screen: sets TIP.
other_message() {
  local id
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    [ "$id" != "$MAIN" ] && [ "$id" != "$1" ] && [ "$(xdotool getwindowname "$id")" = korvane ] || continue
    TIP=$id
    return 0
  done
  return 1
}
id_shown() { xdotool search --onlyvisible --class '^korvane$' 2>/dev/null | grep -qx "$1"; }

conversion_typed_and_closed() {
  step "conversion: a span typed into the pickers' minutes and seconds after one click each; the clip is that span"
  click 259 689
  window "^视频转换$"
  local cx=$WX cy=$WY
  # 10:00:00 to 10:01:00 becomes 10:00:10 to 10:00:40: the end's minutes, its seconds, the start's
  # seconds, each field chosen with one click; a field's digits count once it is left.
  local field
  for field in "468 00" "490 40" "250 10"; do
    click_in ${field% *} 255
    type_in "${field#* }"
  done
  click_in 20 354
  shot conversion-typed
  touch "$WORK/before-typed-conversion"
  step "conversion: closed while it converts; its end closes the question, and the finished message takes the click"
  click_in 288 497
  click_in 556 16
  wait_for 30 other_korvane_window || fail "no question when the converting dialog is closed"
  local question=$TIP
  shot conversion-close-question
  wait_for 120 other_message "$question" || fail "no message that the conversion finished"
  id_shown "$question" && fail "the question stayed on the screen after the conversion finished"
  geometry "$TIP"
  shot conversion-close-finished
  click_in $((WW / 2 + 55)) $((WH - 26))
  wait_for 30 eval '! other_korvane_window' || fail "the message that the conversion finished took no click"
  WX=$cx WY=$cy
  window "^视频转换$"
  local clip
  clip=$(find "$HOME" -name '*.mp4' -newer "$WORK/before-typed-conversion")
  [ "$(wc -l <<<"$clip")" -eq 1 ] || fail "not one clip written: $clip"
  local length seconds frames codec
  length=$(clip_length "$clip") || fail "the converted clip is not whole: $length"
  read -r seconds frames codec <<<"$length"
  between "$seconds" 29.5 30.5 || fail "the typed span 10:00:10 to 10:00:40 gave a clip of $length"
  click_in 556 16
  wait_gone "^视频转换$"
}

snapshot() {
  step "snapshot while playing: named by the picture's recording time, saved in the pictures folder"
  click 227 689
  window "^另存为$"
  screen_geometry "$WIN"
  shot snapshot-name
  # Save, with the name proposed.
  click_in 578 360
  wait_gone "^另存为$"
  local dir=$HOME/Pictures/Korvane
  wait_for 20 compgen -G "$dir/*.jpg" >/dev/null || fail "no snapshot in $dir"
  local file
  file=$(compgen -G "$dir/*.jpg" | head -1)
  # The recording runs 10:00:00-10:01:00 on 2026-03-01; the first pane shows channel 1 (green).
  [[ $(basename "$file") =~ ^2026-03-01\ 10-(00-[0-5][0-9]|01-00)_1\.jpg$ ]] || fail "snapshot name: $file"
  local mean
  mean=$(convert "$file" -resize 1x1\! -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:-)
  local r=${mean%%,*} rest=${mean#*,}
  local g=${rest%%,*}
  [ "$g" -gt "$r" ] || fail "the snapshot is not channel 1's picture: mean $mean"
}

# Which channel's picture is at a place of the screen: channel 1's pictures are green, channel 2's
# blue.
channel_at() {
  local p r g b
  p=$(pixel "$1" "$2")
  r=${p%%,*} p=${p#*,}
  g=${p%%,*} b=${p#*,}
  case $3 in
    1) [ "$g" -gt $((b + 10)) ] && [ "$g" -gt 40 ] ;;
    2) [ "$b" -gt $((g + 10)) ] && [ "$b" -gt 40 ] ;;
  esac
}

# The pane menu (a right click on a video pane), then its item at $1 pixels below the menu's top,
# clicked once the menu is on the screen.
pane_menu() {
  WIN=
  click 200 150 3
  wait_for 30 find_popup_any || fail "the pane menu did not open"
  shot "pane-menu"
  click $((PX + PW / 2)) $((PY + $1))
  wait_for 30 popup_gone || fail "the pane menu did not close"
}
# The pane menu is higher than the program's other menus: any window of the program that is neither
# the main window nor the window found last.
find_popup_any() {
  local id WX=$WX WY=$WY WW=$WW WH=$WH
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    [ "$id" != "$MAIN" ] && [ "$id" != "${WIN:-}" ] || continue
    geometry "$id" || continue
    POPUP=$id PX=$WX PY=$WY PW=$WW PH=$WH
    return 0
  done
  return 1
}

pane_layouts() {
  step "pane menu: one pane, then four, chosen with the mouse; the grid shows them"
  # Four panes: channel 2's picture right of channel 1's.
  channel_at 600 150 2 || fail "channel 2 is not in the second pane"
  # "One pane": the chosen pane, channel 1's, fills the grid.
  pane_menu 166
  wait_for 30 channel_at 600 150 1 || fail "one pane: channel 1 does not fill the grid"
  shot one-pane
  # "Four panes" again.
  pane_menu 191
  wait_for 30 channel_at 600 150 2 || fail "four panes: channel 2 is not back in the second pane"
}

pane_menu_items() {
  step "pane menu: the first pane mirrored and back; the map hidden and shown again"
  # The recording's pictures carry their channel's name and frame number in black in their top right
  # corner: mirrored, they are in the top left.
  dark_corner right || fail "the first pane's picture has no label in its top right corner"
  dark_corner left && fail "the first pane's picture has a label in its top left corner before mirroring"
  pane_menu 345
  wait_for 30 dark_corner left || fail "mirroring did not flip the first pane's picture"
  shot mirrored
  pane_menu 345
  wait_for 30 eval '! dark_corner left' || fail "mirroring again did not flip the picture back"
  # "Show map", ticked: unticked hides the map and the panes take its place (channel 2's picture
  # where the map was); the setting is written. Ticked again, the map is back.
  map_bar_shown && map_colour_is grey || fail "the map is not shown"
  pane_menu 449
  wait_for 30 channel_at 1300 250 2 || fail "the map stayed after unticking it"
  ini_is "$PLAYER_INI" VIDEO ShowMap 0 || fail "the hidden map was not written: ShowMap=$(ini_value "$PLAYER_INI" VIDEO ShowMap)"
  shot map-hidden
  pane_menu 449
  wait_for 30 eval 'map_bar_shown && map_colour_is grey' || fail "the map did not come back"
  ini_is "$PLAYER_INI" VIDEO ShowMap 1 || fail "the shown map was not written"
}
# The first pane's top $1 (left or right) corner holds black label pixels.
dark_corner() {
  local x=12
  [ "$1" = right ] && x=398
  grab corner $x 70 70 40
  [ "$(convert "$WORK/corner.png" -colorspace gray -threshold 15% -format '%[fx:int(w*h*(1-mean))]' info:)" -gt 100 ]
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
  step "print: the print page opened from the control bar"
  local pdf=$WORK/out/report-$PHASE.pdf
  click 328 689
  window "^车辆报告$"
  local px=$WX py=$WY
  window "^备注$"
  local notes=$WIN nx=$WX ny=$WY nw=$WW
  shot print-page

  step "print: the notes window's picture saved with Save As is the picture it shows, at the recording's size"
  local picture=$WORK/out/picture-$PHASE.jpg
  click_in 359 658
  window "^另存为$"
  screen_geometry "$WIN"
  shot picture-save-as
  # The name field has the proposed name chosen: a path typed replaces it.
  type_in "$picture"
  click_in 578 360
  wait_gone "^另存为$"
  wait_for 30 test -s "$picture" || fail "no picture saved"
  local size
  size=$(identify -format '%wx%h' "$picture") || fail "the saved picture is no image"
  [ "$size" = "$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 \
    "$REC/2026-03-01/100000-000000-000-00-000.avi")" ] || fail "the saved picture is $size, not the recording's size"
  # The window shows it at its width less 20, in the proportions 352:240, 10 and 30 from its corner.
  local pw=$((nw - 20))
  local ph=$((pw * 240 / 352))
  grab shown-picture $((nx + 10)) $((ny + 30)) $pw $ph
  convert "$picture" -resize "${pw}x${ph}!" "$WORK/saved-picture.png"
  local error
  error=$(compare -metric RMSE "$WORK/shown-picture.png" "$WORK/saved-picture.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
  between "$error" 0 0.06 || fail "the saved picture is not the one shown (RMSE $error)"
  WIN=$notes WX=$nx WY=$ny

  step "print: notes typed in the notes window, Print, a PDF named in the file dialog"
  click_in 260 518
  type_in "Brake check $PHASE"
  click_in 472 657
  window "^另存为$"
  shot print-save-as
  # The file dialog opens with its name field chosen, as a user types it; Return saves.
  key_in ctrl+a
  type_in "$pdf"
  key_in Return
  wait_gone "^另存为$"
  wait_for 60 test -s "$pdf" || fail "no PDF"
  local text
  text=$(pdftotext "$pdf" -)
  grep -q "Brake check $PHASE" <<<"$text" || fail "the notes are not in the PDF: $text"
  grep -q "车辆报告" <<<"$text" || fail "the report page is not in the PDF: $text"
  shot printed
  WX=$px WY=$py
  click_in 508 14
  wait_gone "^车辆报告$"
  wait_gone "^备注$"
}

# A part of the screen as a picture file $WORK/$1.png.
grab() {
  timeout 30 import -display "$DISPLAY" -window root -crop "${4}x${5}+${2}+${3}" +repage "$WORK/$1.png"
}
same_picture() { compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: >/dev/null 2>&1; }

# The play clock of the control bar (position / length) shows another second.
clock_changed() {
  grab clock-now 745 642 85 16
  ! same_picture clock-now "$1"
}

# The clip marks under the play slider: MARKS_A and MARKS_B, the left edges of the A marks (bright
# green) and of the B marks (red) in screen columns, each a list in ascending order.
clip_marks() {
  # One line through the marks' middles.
  grab marks 15 671 830 1
  local pixels
  pixels=$(convert "$WORK/marks.png" txt:-)
  # The columns of each colour, then one entry a run of neighbouring columns.
  MARKS_A=$(grep -E ': \(([0-9]|[1-7][0-9]),(2[0-4][0-9]|25[0-5]),([0-9]|[1-7][0-9])\)' <<<"$pixels" | mark_runs)
  MARKS_B=$(grep -E ': \((2[0-4][0-9]|25[0-5]),([0-9]|[1-7][0-9]),([0-9]|[1-7][0-9])\)' <<<"$pixels" | mark_runs)
}
mark_runs() { cut -d, -f1 | sort -nu | awk '$1 > last + 1 { printf "%s%d", sep, $1 + 15; sep = " " } { last = $1 } END { print "" }'; }
a_marks_are() {
  clip_marks
  [ "$(wc -w <<<"$MARKS_A")" -eq "$1" ]
}
# There are $1 A marks and $1 B marks.
marks_are() {
  clip_marks
  [ "$(wc -w <<<"$MARKS_A")" -eq "$1" ] && [ "$(wc -w <<<"$MARKS_B")" -eq "$1" ]
}

# Waits for the play clock to show its next second ($1: the failure's reason).
clock_tick() {
  grab clock-a 745 642 85 16
  wait_for 30 clock_changed clock-a || fail "${1:-the play clock did not move}"
}

# Mark clip, the last button of the control bar: A, then B in a later second of the recording; the
# clip is the batch's task number $1. A is taken once its mark shows under the slider; the clock may
# show a second less than the player has, so B waits for two changes of it after that.
mark_clip() {
  # A second after the last clip's B: a new A in B's second would be hidden under B's mark.
  if [ "$1" -gt 1 ]; then clock_tick; fi
  click 553 689
  wait_for 30 a_marks_are "$1" || fail "no clip mark A of clip $1 under the slider"
  clock_tick
  clock_tick
  click 553 689
  wait_for 30 marks_are "$1" || fail "no clip marks A and B of clip $1 under the slider: A $MARKS_A, B $MARKS_B"
}

# The batch dialog's task list: the check box of row $1 (from 1) is ticked (a black square in it).
BATCH_ROW_Y=83 BATCH_ROW_H=19
row_ticked() {
  local p
  p=$(pixel $((BX + 23)) $((BY + BATCH_ROW_Y + BATCH_ROW_H * ($1 - 1))))
  [ "${p%%,*}" -lt 80 ]
}
# Row $1 of the task list shows its number (dark text in the first column).
row_shown() {
  grab row $((BX + 36)) $((BY + BATCH_ROW_Y - 6 + BATCH_ROW_H * ($1 - 1))) 10 12
  [ "$(convert "$WORK/row.png" -colorspace gray -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)" -gt 3 ]
}
# Ticks as the list shows them, "1 0" for a ticked first and unticked second row.
ticks_are() {
  local row want=($1)
  for row in "${!want[@]}"; do
    if [ "${want[row]}" = 1 ]; then row_ticked $((row + 1)) || return 1; else ! row_ticked $((row + 1)) || return 1; fi
  done
}
# The task list's menu (a right click on its first row), then its item at $1 pixels below the menu's
# top: 12 tick all, 37 invert the ticks, 64 delete the chosen row, 88 delete the ticked rows, 113 delete
# the unticked rows.
batch_menu() {
  WIN=$BATCH
  click $((BX + 250)) $((BY + BATCH_ROW_Y)) 3
  wait_for 30 find_popup || fail "the task list's menu did not open"
  shot "batch-menu-$1"
  click $((PX + PW / 2)) $((PY + $1))
  wait_for 30 popup_gone || fail "the task list's menu did not close"
}

# The play slider is past screen column $1 (its played part is blue, the rest grey).
played_to() {
  local p r b
  p=$(pixel "$1" 662)
  r=${p%%,*} b=${p##*,}
  [ "$b" -gt $((r + 60)) ]
}

clip_to_batch() {
  step "clip: two clips marked while playing; the batch dialog's task menu and check boxes change its list and the marks"
  mark_clip 1
  mark_clip 2
  local second_a=${MARKS_A#* } second_b=${MARKS_B#* }
  # With clips marked, the conversion button opens the batch dialog; dragged by its title to the
  # right, so that it leaves the marks under the slider in sight.
  click 259 689
  window "^批量转换$"
  BATCH=$WIN
  local x0=$WX y0=$WY
  pointer_to $((WX + 300)) $((WY + 15))
  xdotool mousedown 1 mousemove --sync $((WX + 400)) $((WY + 15)) mousemove --sync $((WX + 750)) $((WY + 15)) mouseup 1
  # It follows the pointer, 450 pixels, no more (a window manager moves it some time after each step).
  wait_for 30 eval 'geometry $BATCH; [ $WX -eq $((x0 + 450)) ] && [ $WY -eq $y0 ]' ||
    fail "the batch dialog did not follow the pointer 450 pixels right from $x0,$y0: at $WX,$WY"
  BX=$WX BY=$WY
  shot batch
  ticks_are "1 1" || fail "the two tasks are not ticked"
  batch_menu 37
  wait_for 30 ticks_are "0 0" || fail "inverting the ticks did not untick both tasks"
  # The second task's box ticked with the mouse; deleting the unticked tasks leaves it alone, and only
  # its marks.
  click $((BX + 23)) $((BY + BATCH_ROW_Y + BATCH_ROW_H))
  wait_for 30 ticks_are "0 1" || fail "the second task's box did not take the click"
  batch_menu 113
  wait_for 30 eval '! row_shown 2' || fail "deleting the unticked task left two rows"
  wait_for 30 marks_are 1 || fail "the deleted task's marks stayed: A $MARKS_A, B $MARKS_B"
  [ "$MARKS_A,$MARKS_B" = "$second_a,$second_b" ] || fail "the marks left are not the second clip's ($second_a,$second_b): $MARKS_A,$MARKS_B"
  row_ticked 1 || fail "the task left is not ticked"
  shot batch-deleted-unticked
  batch_menu 37
  wait_for 30 ticks_are 0 || fail "inverting the ticks did not untick the task"
  batch_menu 12
  wait_for 30 ticks_are 1 || fail "ticking all did not tick the task"
  local out=$WORK/out/convert
  compgen -G "$out/*.avi" >/dev/null && fail "output before the conversion"
  # Start; the finished message's Yes shows the folder the clips went to.
  WX=$BX WY=$BY
  click_in 261 434
  wait_for 120 other_korvane_window || fail "no message when the batch finished"
  geometry "$TIP"
  shot batch-finished
  shows_folder "$out" $((WW / 2 - 55)) $((WH - 26))
  wait_for 30 eval '! other_korvane_window' || fail "the finished message stayed"
  # One clip a channel, each from A to B, a second or more apart within the recording's minute.
  local clips=() clip length
  mapfile -t clips < <(compgen -G "$out/*.avi")
  [ ${#clips[@]} -eq 2 ] || fail "not one converted clip a channel in $out: ${clips[*]}"
  for clip in "${clips[@]}"; do
    length=$(clip_length "$clip") || fail "the converted clip is not whole: $length"
    local seconds frames codec
    read -r seconds frames codec <<<"$length"
    between "$seconds" 1 60 || fail "the converted clip $clip is $seconds s long"
  done
  # The converted task is unticked: deleting the ticked tasks keeps it.
  wait_for 30 ticks_are 0 || fail "the converted task is still ticked"
  batch_menu 88
  row_shown 1 && marks_are 1 || fail "deleting the ticked tasks took the unticked one"

  step "clip: the recording opened again; a new clip asks before it replaces the tasks: Cancel keeps them, OK clears them"
  WX=$BX WY=$BY
  click_in 682 15
  wait_gone "^批量转换$"
  # The picker's thumbnail, double clicked: the recording plays again from its start (it may have
  # ended by now on a slow machine).
  click 1023 123
  xdotool click --repeat 2 1
  wait_for 30 eval '! played_to 200' || fail "the recording did not start again"
  clock_tick "the recording opened again does not play"
  marks_are 1 || fail "the task's marks are not shown with its recording opened again: A $MARKS_A, B $MARKS_B"
  click 553 689
  wait_for 30 other_korvane_window || fail "no question before the tasks are replaced"
  shot clip-replace-question
  box_button cancel
  marks_are 1 || fail "Cancel did not keep the task's marks: A $MARKS_A, B $MARKS_B"
  click 553 689
  wait_for 30 other_korvane_window || fail "no question before the tasks are replaced"
  box_button ok
  # The list is empty; the new clip's A is taken.
  wait_for 30 eval 'clip_marks; [ "$(wc -w <<<"$MARKS_A")" -eq 1 ] && [ -z "$MARKS_B" ]' ||
    fail "OK did not replace the task by the new clip's A: A $MARKS_A, B $MARKS_B"
  clock_tick
  clock_tick
  click 553 689
  wait_for 30 marks_are 1 || fail "no marks of the new clip: A $MARKS_A, B $MARKS_B"
  click 259 689
  window "^批量转换$"
  geometry "$WIN"
  [ "$WX,$WY" = "$BX,$BY" ] || fail "the batch dialog did not open where it was left: $WX,$WY"
  row_shown 1 && ! row_shown 2 || fail "the batch list does not hold the new clip alone"

  # Deleting the chosen row takes the task and its marks.
  batch_menu 64
  wait_for 30 eval '! row_shown 1' || fail "deleting the chosen task left it in the list"
  wait_for 30 marks_are 0 || fail "the deleted task's marks stayed: A $MARKS_A, B $MARKS_B"
  shot batch-emptied
  WX=$BX WY=$BY
  click_in 682 15
  wait_gone "^批量转换$"
}

# --- the File page's recording menu and folder button -----------------------------------

# A popup window of the program other than the one found last ($POPUP): a submenu. Sets SUB SX SY SW SH.
find_submenu() {
  local id
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    [ "$id" != "$MAIN" ] && [ "$id" != "$POPUP" ] || continue
    geometry "$id" || continue
    if [ "$WW" -lt 400 ] && [ "$WH" -lt 300 ]; then
      SUB=$id SX=$WX SY=$WY SW=$WW SH=$WH
      return 0
    fi
  done
  return 1
}

# The recording menu of the File page's first tile (a right click on its picture), then its item $1
# (1 remove from the list, 2 save as, 3 delete) of three; with $2, the submenu's entry $2 of $3.
tile_menu() {
  WIN=
  click 370 280 3
  wait_for 30 find_popup || fail "the recording menu did not open"
  shot "tile-menu-$1"
  click $((PX + PW / 2)) $((PY + PH * (2 * $1 - 1) / 6))
  if [ $# -gt 1 ]; then
    wait_for 30 find_submenu || fail "the recording menu's submenu $1 did not open"
    shot "tile-submenu-$1"
    click $((SX + SW / 2)) $((SY + SH * (2 * $2 - 1) / (2 * $3)))
  fi
  wait_for 30 popup_gone || fail "the recording menu did not close"
}

# The message box found last: its button $1 (ok or cancel of two, or the one button).
box_button() {
  geometry "$TIP"
  case $1 in
    ok) click_in $((WW / 2 - 55)) $((WH - 26)) ;;
    cancel) click_in $((WW / 2 + 55)) $((WH - 26)) ;;
    only) click_in $((WW / 2)) $((WH - 26)) ;;
  esac
  # That box closes; another may follow it.
  local box=$TIP
  wait_for 30 id_gone "$box" || fail "the message stayed after $1"
}
id_gone() { ! xdotool search --onlyvisible --class '^korvane$' 2>/dev/null | grep -x "$1" >/dev/null; }

# The day strip under the File page's tiles marks its row $1 (0 all, 1 channel 1, 2 channel 2) at
# the recording's time, 10:00 (green, a pixel or two wide at this scale).
STRIP_ROWS=(870 893 915)
strip_marks() {
  grab strip 670 "${STRIP_ROWS[$1]}" 20 1
  convert "$WORK/strip.png" txt:- | grep '#7BC942' >/dev/null
}

file_page_menus() {
  local dir=$REC/2026-03-01
  local ch1=$dir/100000-000000-000-00-000.avi ch2=$dir/100000-000000-000-01-000.avi
  step "File page menu: channel 1 saved as a copy with the mouse"
  click 255 40
  wait_for 30 picture_at 370 280 || fail "the File page does not show the recording"
  strip_marks 2 || fail "the day strip does not show channel 2's recording"
  tile_menu 2 1 2
  window "^通道文件另存为$"
  screen_geometry "$WIN"
  shot save-as
  local copy=$WORK/out/channel-1.avi
  # The file's own name is chosen in the name field: a path typed replaces it.
  type_in "$copy"
  click_in 578 360
  wait_gone "^通道文件另存为$"
  wait_for 30 other_korvane_window || fail "no message after saving"
  shot saved
  box_button only
  cmp -s "$ch1" "$copy" || fail "the saved copy differs from channel 1's file"

  step "File page menu: deleting channel 2 asks; Cancel keeps the file, OK deletes it and the strip drops it"
  tile_menu 3 3 3
  wait_for 30 other_korvane_window || fail "no question before deleting"
  shot delete-question
  box_button cancel
  [ -f "$ch2" ] || fail "Cancel deleted channel 2's file"
  tile_menu 3 3 3
  wait_for 30 other_korvane_window || fail "no question before deleting"
  box_button ok
  wait_for 30 other_korvane_window || fail "no report after deleting"
  shot delete-report
  box_button only
  [ ! -e "$ch2" ] || fail "OK did not delete channel 2's file"
  [ -f "$ch1" ] || fail "deleting channel 2 took channel 1's file"
  wait_for 30 eval '! strip_marks 2' || fail "the day strip still shows the deleted channel 2"
  strip_marks 1 || fail "the day strip no longer shows channel 1"
  shot deleted

  step "File page menu: the recording removed from the list; the folder button lists it again"
  tile_menu 1
  wait_for 30 eval '! picture_at 370 280' || fail "the removed recording is still shown"
  wait_for 30 eval '! strip_marks 0' || fail "the day strip still shows the removed recording"
  shot removed
  # The day's folder: it holds no folder, so no completion list covers Choose.
  click 423 85
  choose_folder "$dir"
  wait_for 60 picture_at 370 280 || fail "the folder chosen is not listed"
  strip_marks 1 || fail "the day strip does not show the folder's recording"
  strip_marks 2 && fail "the day strip shows channel 2, whose file is gone"
  shot folder-chosen
}

# --- Settings' associations and password, the login form, alarm types, Delete ▸ all, the picker --

# A remembered recording password, as the password prompt leaves it (no recording of this system
# asks for one): the file's header (magic, length) and the scrambled entry.
remember_password() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
scramble = b"7302915864027391584601837295163048297516"
word = sys.argv[2].encode()
entry = bytes((c + s) & 255 for c, s in zip(word, scramble)).ljust(40, b"\0")
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<IIII", 0x99776655, 0, len(word), 0) + entry)
PY
}
# The password file holds a header only, with length 0: nothing remembered.
password_cleared() {
  [ "$(stat -c %s "$1")" = 16 ] && [ "$(od -An -tu4 -j8 -N4 "$1" | tr -d ' ')" = 0 ]
}

# The file association dialog's row $1 (0 .kvd, 1 .kvdx, 2 .avi, 3 .264, 4 .grec): its box.
relation_box() { click_in 23 $((75 + 19 * $1)); }
# What the association wrote for the extensions' types, one "type=app" a line.
default_apps() { sed -n '/^\[Default Applications\]/,/^\[/s/^\(video[^=]*=.*\)$/\1/p' "$XDG_CONFIG_HOME/mimeapps.list"; }
desktop_types() { sed -n 's/^MimeType=//p' "$XDG_DATA_HOME/applications/korvane-user.desktop"; }
# The desktop's database update the association starts is not waited for by the program.
mime_update_ended() { ! pgrep -f "update-mime-database.*$XDG_DATA_HOME" >/dev/null; }

settings_files() {
  step "settings: the clear-password button forgets the remembered password; the file associations' OK writes the XDG files, Cancel nothing"
  local authz=$XDG_CONFIG_HOME/player/authz.dat
  menu_item 1
  window "^系统设置$"
  local sx=$WX sy=$WY
  shot settings-password
  # Searching and loading the tiles opened recordings: the remembered password is kept as it was.
  cmp -s "$authz" "$WORK/authz-remembered" || fail "the remembered password changed before it was cleared"
  grab clear-enabled $((sx + 20)) $((sy + 167)) 130 20
  click_in 87 177
  wait_for 20 password_cleared "$authz" || fail "the clear button did not empty the password file: $(od -An -tx1 "$authz")"
  # It greys out: nothing is remembered any more.
  WX=$sx WY=$sy
  wait_for 20 eval '! { grab clear-now $((sx + 20)) $((sy + 167)) 130 20 && same_picture clear-now clear-enabled; }' ||
    fail "the clear button did not change after clearing"
  grab clear-disabled $((sx + 20)) $((sy + 167)) 130 20

  click_in 219 177
  window "^文件关联$"
  local rx=$WX ry=$WY
  shot relations
  relation_box 2
  click_in 224 312
  wait_gone "^文件关联$"
  [ ! -e "$XDG_CONFIG_HOME/mimeapps.list" ] && [ ! -e "$XDG_DATA_HOME/applications/korvane-user.desktop" ] ||
    fail "Cancel wrote the associations"

  WX=$sx WY=$sy
  click_in 219 177
  window "^文件关联$"
  relation_box 2
  relation_box 3
  shot relations-ticked
  click_in 120 312
  wait_gone "^文件关联$"
  wait_for 20 test -s "$XDG_DATA_HOME/applications/korvane-user.desktop" || fail "OK wrote no desktop entry in $XDG_DATA_HOME"
  [ "$(default_apps | sort | tr '\n' ' ')" = "video/x-korvane-264=korvane-user.desktop; video/x-msvideo=korvane-user.desktop; " ] ||
    fail "mimeapps.list: $(default_apps)"
  [ "$(desktop_types)" = "video/x-msvideo;video/x-korvane-264;" ] || fail "the desktop entry's types: $(desktop_types)"
  grep -qxF "Exec=\"$BIN/korvane\" %f" "$XDG_DATA_HOME/applications/korvane-user.desktop" ||
    fail "the desktop entry does not start this program: $(grep Exec "$XDG_DATA_HOME/applications/korvane-user.desktop")"
  grep -qF '<glob pattern="*.264"/>' "$XDG_DATA_HOME/mime/packages/korvane-user.xml" || fail "no type of its own for .264"

  # Opened again it shows what the desktop's files say: .avi unticked and OK keeps .264 alone.
  WX=$sx WY=$sy
  click_in 219 177
  window "^文件关联$"
  shot relations-again
  relation_box 2
  click_in 120 312
  wait_gone "^文件关联$"
  wait_for 20 eval '[ "$(default_apps)" = "video/x-korvane-264=korvane-user.desktop;" ]' || fail "mimeapps.list after .avi was unticked: $(default_apps)"
  [ "$(desktop_types)" = "video/x-korvane-264;" ] || fail "the desktop entry's types after .avi was unticked: $(desktop_types)"

  # Cancel of the settings keeps what the buttons did.
  WX=$sx WY=$sy
  click_in 512 544
  wait_gone "^系统设置$"
  password_cleared "$authz" || fail "Cancel of the settings brought the password back"
  wait_for 30 mime_update_ended || fail "the desktop's database update did not end"
  # Nothing of it in the home's own folders (the XDG variables name others) or the real user's.
  local stray REAL_HOME
  REAL_HOME=$(getent passwd "$(id -u)" | cut -d: -f6)
  stray=$(find "$HOME/.local/share" "$HOME/.config" "$REAL_HOME/.local/share/applications" "$REAL_HOME/.local/share/mime" \
    "$REAL_HOME/.config/mimeapps.list" /usr/share/applications /usr/local/share/applications -newer "$WORK/marker-files" \
    \( -name 'korvane*' -o -name mimeapps.list -o -name FileAssoc.ini \) 2>/dev/null) || true
  [ -z "$stray" ] || fail "association files outside the XDG folders: $stray"
}

# The counts and the page box under the File page's tiles.
COUNTS=(1195 770 360 22)
# The text lines of tile $1 (0 the first) hold red text (an alarm recording's).
tile_alarm_text() {
  local x=$((198 + 345 * $1))
  grab tile-text "$x" 386 330 80
  convert "$WORK/tile-text.png" txt:- | grep -E ': \((2[2-5][0-9]),([0-9]|[1-5][0-9]),([0-9]|[1-5][0-9])\)' >/dev/null
}
# The first tile's text lines are on the highlight colour.
tile_highlighted() { [ "$(pixel 530 462)" = "200,200,255" ]; }
# The day strip's row $1 (0 all, 1 channel 1, 2 channel 2) marks an alarm recording at 11:00 (red).
strip_alarm() {
  grab strip 735 "${STRIP_ROWS[$1]}" 20 1
  convert "$WORK/strip.png" txt:- | grep '#FB140A' >/dev/null
}
file_type() { click "$1" 136; }
query() {
  click 1535 104
}

alarm_types() {
  step "alarm types: alarm recordings only, the type dialog's boxes with the mouse, Query; the tiles, counts and strip follow"
  click 255 40
  wait_for 30 picture_at 714 282 || fail "the File page does not show two recordings"
  tile_alarm_text 1 || fail "the second tile is not the alarm recording"
  tile_alarm_text 0 && fail "the first tile shows an alarm recording"
  wait_for 30 strip_marks 0 || fail "the strip does not show the 10:00 recording"
  strip_alarm 0 || fail "the strip does not show the short alarm recording at 11:00"
  grab counts-2 "${COUNTS[@]}"
  # Normal unticked: alarm recordings only; the alarm type button shows.
  file_type 331
  click 471 137
  window "^报警类型$"
  local ax=$WX ay=$WY
  shot alarm-types
  # The root's box: every type off. The generic alarm, which every alarm recording of this system
  # carries, stays part of the choice.
  click_in 40 57
  shot alarm-types-none
  click_in 126 363
  wait_gone "^报警类型$"
  query
  wait_for 30 eval '! picture_at 714 282' || fail "alarm only: the normal recording is still listed"
  wait_for 30 tile_alarm_text 0 || fail "alarm only: the first tile is not the alarm recording"
  wait_for 30 eval '! strip_marks 0' || fail "alarm only: the strip still shows the normal recording"
  strip_alarm 0 || fail "alarm only: the strip does not show the alarm recording"
  grab counts-1 "${COUNTS[@]}"
  same_picture counts-1 counts-2 && fail "alarm only: the counts did not change"
  shot alarm-only
  # Every type again, and normal recordings only.
  click 471 137
  window "^报警类型$"
  click_in 40 57
  click_in 126 363
  wait_gone "^报警类型$"
  file_type 331
  file_type 385
  query
  wait_for 30 eval '! tile_alarm_text 0' || fail "normal only: the first tile is still the alarm recording"
  picture_at 370 280 || fail "normal only: the normal recording is not listed"
  picture_at 714 282 && fail "normal only: a second recording is listed"
  wait_for 30 eval '! strip_alarm 0' || fail "normal only: the strip still shows the alarm recording"
  grab counts-now "${COUNTS[@]}"
  same_picture counts-now counts-1 || fail "normal only: the counts are not one recording's"
  shot normal-only
  # All of them.
  file_type 276
  query
  wait_for 30 picture_at 714 282 || fail "all: the second recording is not listed again"
  wait_for 30 eval 'grab counts-now "${COUNTS[@]}" && same_picture counts-now counts-2' || fail "all: the counts are not two recordings'"
}

delete_all_and_picker() {
  local dir=$REC/2026-03-01
  step "File page menu: Delete ▸ all asks; Cancel keeps the files, OK deletes every channel's; tiles, counts and strip follow"
  tile_menu 3 1 3
  wait_for 30 other_korvane_window || fail "no question before deleting all channels"
  shot delete-all-question
  box_button cancel
  [ "$(ls "$dir" | wc -l)" = 4 ] || fail "Cancel deleted files: $(ls "$dir")"
  tile_menu 3 1 3
  wait_for 30 other_korvane_window || fail "no question before deleting all channels"
  box_button ok
  wait_for 30 other_korvane_window || fail "no report after deleting all channels"
  shot delete-all-report
  box_button only
  [ "$(ls "$dir" | tr '\n' ' ')" = "110000-000000-100-00-000.avi 110000-000000-100-01-000.avi " ] ||
    fail "Delete ▸ all did not delete the normal recording's two files alone: $(ls "$dir")"
  wait_for 30 tile_alarm_text 0 || fail "the first tile is not the remaining alarm recording"
  wait_for 30 eval '! picture_at 714 282' || fail "a second tile still shows a recording"
  wait_for 30 eval '! strip_marks 0' || fail "the strip still shows the deleted recording"
  strip_alarm 1 && strip_alarm 2 || fail "the strip lost the alarm recording's channels"
  wait_for 30 eval 'grab counts-now "${COUNTS[@]}" && same_picture counts-now counts-1' || fail "the counts are not one recording's"
  shot deleted-all

  step "picker: its recording menu's Remove takes the last recording off the list; the File page shows none and highlights no tile"
  click 390 40
  wait_for 30 picture_at 1023 124 || fail "the picker does not show the recording"
  WIN=
  click 1023 124 3
  wait_for 30 find_popup || fail "the picker's recording menu did not open"
  shot picker-menu
  click $((PX + PW / 2)) $((PY + PH / 6))
  wait_for 30 popup_gone || fail "the picker's recording menu did not close"
  wait_for 30 eval '! picture_at 1023 124' || fail "the picker still shows the removed recording"
  shot picker-removed
  click 255 40
  wait_for 30 eval '! picture_at 370 280' || fail "the File page still shows the removed recording"
  wait_for 30 eval '! tile_highlighted' || fail "the empty first tile is highlighted"
  wait_for 30 eval '! strip_alarm 0' || fail "the strip still shows the removed recording"
  shot list-empty
}

login_form() {
  step "users: the administrator's login form refuses a wrong password with a message and opens the list for the right one"
  menu_item 2
  window "^管理员登录$"
  local lx=$WX ly=$WY
  shot login
  click_in 190 94
  type_in nope
  click_in 110 172
  wait_for 30 other_korvane_window || fail "no message for a wrong password"
  shot login-refused
  box_button only
  find_window "^用户管理$" && fail "the list opened for a wrong password"
  window "^管理员登录$"
  [ "$WX,$WY" = "$lx,$ly" ] || fail "the login form moved"
  click_in 190 94
  key_in ctrl+a
  type_in pw12
  click_in 110 172
  window "^用户管理$"
  shot login-users
  wait_gone "^管理员登录$"
  click_in 404 16
  wait_gone "^用户管理$"
}

# The administrator's password set once, with the mouse (the list follows; closed at once).
set_admin_password() {
  admin_password_form
  click_in 110 172
  window "^用户管理$"
  click_in 404 16
  wait_gone "^用户管理$"
}

# The map (right of the video panes) at 1600x1000: its area, the scale bar in its lower left corner,
# its + and - buttons, measured.
MAP_X=1085 MAP_Y=60 MAP_W=510 MAP_H=655
# Only its dark strokes (text and bar) count: the map shows through around them.
scale_bar() {
  grab "$1" 1095 676 263 28
  convert "$WORK/$1.png" -colorspace gray -threshold 40% "$WORK/$1.png"
}
scale_differs() {
  scale_bar scale-now
  ! same_picture scale-now "$1"
}
scale_is() {
  scale_bar scale-now
  same_picture scale-now "$1"
}
# The vehicle's red marker on the map: sets MKX MKY (its box's corner on the screen).
marker() {
  grab map $MAP_X $MAP_Y $MAP_W $MAP_H
  local box
  box=$(convert "$WORK/map.png" -fuzz 15% -fill black +opaque '#D81E1E' -format '%@' info: 2>/dev/null) || return 1
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
  [ "$w" -ge 8 ] && [ "$w" -le 40 ] && [ "$h" -ge 8 ] && [ "$h" -le 40 ] || return 1
  MKX=$((MAP_X + BASH_REMATCH[3])) MKY=$((MAP_Y + BASH_REMATCH[4]))
}
# The marker at $1,$2 (one pixel either way).
marker_at() {
  marker || return 1
  [ $((MKX - $1)) -ge -1 ] && [ $((MKX - $1)) -le 1 ] && [ $((MKY - $2)) -ge -1 ] && [ $((MKY - $2)) -le 1 ]
}

# The play/pause button of the control bar shows the other picture.
button_changed() {
  grab button-now 21 679 20 20
  ! same_picture button-now "$1"
}

map_zoom_and_drag() {
  step "map: zoomed with the wheel and its + and -, dragged with the mouse; scale and marker read back"
  # Paused, so that only the user moves the map.
  grab pause-button 21 679 20 20
  click 31 689
  wait_for 30 button_changed pause-button || fail "the pause button did not change"
  wait_for 30 marker || fail "no vehicle marker on the map"
  local x0=$MKX y0=$MKY
  scale_bar scale-0
  shot map
  # The wheel zooms about the pointer (away from the marker); back one notch, the same view.
  local wx=$((MAP_X + 255)) wy=$((MAP_Y + 500))
  pointer_to $wx $wy
  xdotool click 4
  wait_for 30 scale_differs scale-0 || fail "the wheel did not zoom the map in"
  shot map-wheel-in
  xdotool click 5
  wait_for 30 scale_is scale-0 || fail "the wheel did not zoom the map back out"
  wait_for 30 marker_at $x0 $y0 || fail "the marker is not back at $x0,$y0 after zooming back: $MKX,$MKY"
  # A drag moves the map, and the marker with it, by the pointer's way.
  xdotool mousedown 1
  local i
  for i in 1 2 3 4 5; do
    xdotool mousemove --sync $((wx - 20 * i)) $((wy + 10 * i))
  done
  xdotool mouseup 1
  wait_for 30 marker_at $((x0 - 100)) $((y0 + 50)) || fail "the drag did not move the marker by -100,+50: $x0,$y0 -> $MKX,$MKY"
  shot map-dragged
  # The toolbar's + zooms in, its - back out to the same view.
  click $((MAP_X + 22)) $((MAP_Y + 29))
  wait_for 30 scale_differs scale-0 || fail "+ did not zoom the map in"
  shot map-plus
  click $((MAP_X + 22)) $((MAP_Y + 60))
  wait_for 30 scale_is scale-0 || fail "- did not zoom the map back out"
  wait_for 30 marker_at $((x0 - 100)) $((y0 + 50)) || fail "the marker moved after + and -: $MKX,$MKY"
  shot map-minus
}

# The day of the calendar at its column $1 and row $2 (the File page, 1600x1000) is marked as a
# day with recordings (red).
day_marked() {
  local p r rest g
  p=$(pixel $((16 + 22 * $1)) $((238 + 20 * $2)))
  r=${p%%,*} rest=${p#*,}
  g=${rest%%,*}
  [ "$r" -gt 180 ] && [ "$g" -lt 80 ]
}

# The main window of a program that is not process $1. Sets MAIN and NEW_PID.
new_main() {
  local id pid
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    geometry "$id" || continue
    [ "$WW" -ge 1000 ] || continue
    pid=$(xdotool getwindowpid "$id" 2>/dev/null) || continue
    if [ "$pid" != "$1" ]; then
      MAIN=$id NEW_PID=$pid
      return 0
    fi
  done
  return 1
}
ended() { ! alive "$1"; }
searched() { grep -qsF "Search ($1): $REC, 1 days, 1 groups" "$XDG_STATE_HOME"/korvane/Log/*.log; }

# Process $1 restarted the program: it ended, and a new one shows its main window, maximised, with
# the folder's recording listed.
restarted() {
  wait_for 60 new_main "$1" || fail "no main window of a restarted program"
  # The program started it, this script ends it.
  KORVANE_PID=$NEW_PID
  PIDS+=($NEW_PID)
  wait_for 30 ended "$1" || fail "the program before the restart did not end"
  # Only the first program is this script's child.
  wait "$1" 2>/dev/null || true
  wait_for 60 main_fills_screen || fail "restarted main window not maximised: $WW x $WH at $WX,$WY"
  wait_for 60 searched "$NEW_PID" || fail "the restarted program did not search $REC"
  wait_for 60 picture_at 370 280 || fail "the restarted program does not list the folder's recording"
}

# The map's colour away from the vehicle and its balloon: the plain map is light grey there, the
# political map green.
map_colour_is() {
  local p r g b
  p=$(pixel 1500 500)
  r=${p%%,*} p=${p#*,}
  g=${p%%,*} b=${p#*,}
  case $1 in
    grey) [ "$r" -gt 180 ] && [ $((r - g)) -lt 10 ] && [ $((g - r)) -lt 10 ] && [ $((r - b)) -lt 15 ] ;;
    green) [ "$g" -gt $((r + 25)) ] && [ "$g" -gt $((b + 25)) ] ;;
  esac
}
# The map's own bar of map types, right of its + and -, shows its captions (dark text on white).
MAP_BAR=(1100 78 495 20)
map_bar_shown() {
  grab map-bar "${MAP_BAR[@]}"
  [ "$(convert "$WORK/map-bar.png" -colorspace gray -threshold 40% -format '%[fx:int(w*h*(1-mean))]' info:)" -gt 150 ]
}

map_type() {
  step "map: the political map chosen on the map's bar of types; the program restarts with it"
  map_bar_shown || fail "the map shows no bar of map types"
  map_colour_is grey || fail "the plain map is not grey: $(pixel 1500 500)"
  local old=$KORVANE_PID
  # Its second button.
  click 1374 88
  wait_for 30 other_korvane_window || fail "no message that the program restarts"
  shot map-type-restart
  box_button only
  restarted "$old"
  ini_is "$PLAYER_INI" MAP TYPE 1 || fail "the map type was not written: $(ini_value "$PLAYER_INI" MAP TYPE)"
  # The Video page.
  click 343 40
  wait_for 60 map_colour_is green || fail "the political map does not show: $(pixel 1500 500)"
  map_bar_shown || fail "the restarted map shows no bar of map types"
  shot map-political
}

language_change() {
  step "language: English chosen in Settings with the mouse; the restarted program shows the same folder"
  local old=$KORVANE_PID
  menu_item 1
  window "^系统设置$"
  # The language list, then its second entry, English.
  click_in 198 79
  wait_for 30 find_popup || fail "the language list did not open"
  shot language-list
  click $((PX + PW / 2)) $((PY + PH * 3 / 4))
  wait_for 30 popup_gone || fail "the language list did not close"
  click_in 400 544
  wait_for 30 other_korvane_window || fail "no message that the program restarts"
  geometry "$TIP"
  shot language-restart
  click_in 150 148
  restarted "$old"
  day_marked 0 1 || fail "the restarted program does not mark 1 March"
  day_marked 1 1 && fail "the restarted program marks 2 March, a day without recordings"
  shot language-restarted
}

# A termination signal ends the program also while a dialog is open.
term_with_dialog() {
  step "the map's bar of types in English; TERM while About is open ends the program"
  click 343 40
  wait_for 60 map_colour_is green || fail "the political map does not show in English: $(pixel 1500 500)"
  wait_for 30 map_bar_shown || fail "the map shows no bar of map types in English"
  shot map-english
  menu_item 4
  window "^About( |$)"
  shot about-english
  stop_korvane
}

# Task bars and window lists name the main window by the program's title in its language (Chinese
# the first time), in both of the window's names.
main_window_named() {
  step "the main window is named by the program's title"
  local want net name
  want=$(sed -n 's/^10005=//p' "$BIN/language/chinese")
  net=$(xprop -id "$MAIN" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
  name=$(xprop -id "$MAIN" WM_NAME)
  [ -n "$want" ] && [ "$net" = "$want" ] || fail "the main window's _NET_WM_NAME is '$net', not '$want'"
  [ "$name" != "WM_NAME(STRING) = " ] && [[ $name == WM_NAME* ]] || fail "the main window's WM_NAME is empty: $name"
}

# Every file a run left in the user's home and XDG folders is one the README's list of the files of
# each user names (its `~/...` paths: a folder ending in / holds everything below it), and what that
# list says goes at exit is gone once the program ended.
user_files_listed() {
  step "every file the runs left for the user is in the README's list"
  local readme=$HERE/../../README.md path rel entry listed found unlisted=()
  mapfile -t listed < <(sed -n '/^## Files of each user/,/^## [^F]/p' "$readme" | grep '^|' |
    grep -o '`~/[^`]*`' | tr -d '`' | sort -u)
  [ ${#listed[@]} -ge 8 ] || fail "the README's list of the files of each user has ${#listed[@]} paths"
  while IFS= read -r -d '' path; do
    if [[ $path == "$HOME"/* ]]; then rel="~/${path#"$HOME"/}"; else rel=$path; fi
    found=
    for entry in "${listed[@]}"; do
      if [[ $entry == */ ]] && [[ $rel == "$entry"* ]] || [ "$rel" = "$entry" ]; then
        found=1
        break
      fi
    done
    [ -n "$found" ] || unlisted+=("$rel")
  done < <(find "$HOME" "$XDG_RUNTIME_DIR" ! -type d -print0)
  [ ${#unlisted[@]} -eq 0 ] || fail "files not in the README's list: ${unlisted[*]}"
  for path in "$XDG_RUNTIME_DIR/korvane" "$XDG_CACHE_HOME/korvane" "$XDG_CACHE_HOME/korvane-run"; do
    [ ! -e "$path" ] || fail "left at exit: $(find "$path" | tr '\n' ' ')"
  done
}

# --- another folder opened while a recording plays ------------------------------------------

# The Video page's parts that show a recording, grabbed as rest-$1-<part>.png: the date of the
# control bar's range text (its time is the time of day at rest), the clock and position texts, the
# play slider, the play button and the speed curve with its scale and time label.
rest_grabs() {
  grab "rest-$1-date" 48 642 84 16
  grab "rest-$1-texts" 330 642 510 16
  grab "rest-$1-slider" 18 659 824 10
  grab "rest-$1-play" 18 678 26 26
  grab "rest-$1-curve" 207 720 1383 270
}
# The parts grabbed as $1 are those grabbed as $2; REST_PART names the first that is not.
same_rest() {
  for REST_PART in date texts slider play curve; do
    same_picture "rest-$1-$REST_PART" "rest-$2-$REST_PART" || return 1
  done
}
# The Video page is in front: the control bar's play button is dark where the File page is white.
video_page_shown() {
  local p
  p=$(pixel 30 689)
  [ "${p%%,*}" -lt 100 ]
}
# The Video page, brought forward with its tab.
video_page() {
  click 343 40
  wait_for 30 video_page_shown || fail "the Video page did not come forward"
}
# The Video page shows what it showed at start (rest_grabs start).
as_at_start() {
  video_page
  wait_for 10 eval 'rest_grabs now && same_rest now start' ||
    fail "the Video page's $REST_PART is not as at start after another folder was opened"
}

# The dialog titled $1 holds no recording: its Start (at $2 $3) only asks for a ticked channel and
# writes nothing; then it is closed (its button at $4 $5).
start_asks_for_a_channel() {
  window "$1"
  local wx=$WX wy=$WY before
  before=$(find "$HOME" "$WORK/out" -type f | sort)
  click_in "$2" "$3"
  wait_for 30 other_korvane_window || fail "no message from Start of '$1' without a recording"
  shot rest-start-message
  box_button only
  [ "$(find "$HOME" "$WORK/out" -type f | sort)" = "$before" ] || fail "Start of '$1' without a recording wrote files"
  WX=$wx WY=$wy
  click_in "$4" "$5"
  wait_gone "$1"
}

# Another folder chosen with the File page's folder button: $1, which holds recordings or not ($2 1 or 0).
choose_another_folder() {
  click 255 40
  click 423 85
  choose_folder "$1"
  if [ "$2" = 1 ]; then
    wait_for 60 picture_at 370 280 || fail "the folder chosen is not listed"
  else
    wait_for 30 other_korvane_window || fail "no message that the folder chosen holds no recordings"
    box_button only
  fi
}

another_folder_at_rest() {
  step "another folder: chosen while a recording plays with the conversion and GPS export dialogs open; the Video page is as at start, the dialogs offer no recording"
  local rec=$WORK/rec-rest empty=$WORK/empty-folder
  "$BIN/recgen" avi "$rec" --date 2026-03-02 --start 093000 --seconds 60 --channels 2 >/dev/null
  mkdir -p "$empty"
  start_korvane "$empty"
  wait_for 60 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  wait_for 30 other_korvane_window || fail "no message that the folder holds no recordings"
  box_button only
  video_page
  shot rest-at-start
  rest_grabs start
  choose_another_folder "$rec/2026-03-02" 1
  click 370 280
  xdotool click --repeat 2 1
  wait_for 30 picture_at 100 150 || fail "no picture after the double click"
  wait_for 30 played_to 60 || fail "the play slider does not move"
  click 259 689
  window "^视频转换$"
  click 292 689
  window "^导出GPS数据$"
  shot rest-playing
  choose_another_folder "$empty" 0
  video_page
  shot rest-empty-folder
  start_asks_for_a_channel "^导出GPS数据$" 475 466 542 15
  start_asks_for_a_channel "^视频转换$" 288 497 556 16
  as_at_start

  step "another folder: one with recordings, nothing of it played; the conversion dialog opened again offers no recording"
  choose_another_folder "$rec/2026-03-02" 1
  as_at_start
  click 259 689
  shot rest-new-folder
  start_asks_for_a_channel "^视频转换$" 288 497 556 16
}

# --- phases -------------------------------------------------------------------------------

phase_wm() {
  PHASE=wm
  start_x wm
  start_wm
  setup_home
  start_korvane "$REC"
  wait_for 60 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  shot main
  main_window_named
  settings_dialog
  about_dialog
  user_dialogs
  status_window_setup
  open_recording
  pane_layouts
  snapshot
  conversion_dialog
  # Opens the recording again: the steps after it have its minute.
  clip_to_batch
  pane_menu_items
  map_zoom_and_drag
  # After the steps that need the recording playing (it plays a minute).
  gps_export
  print_to_pdf
  map_type
  language_change
  term_with_dialog
  end_all
  user_files_listed
}

# Printing alone, with a window manager (for trying it apart from the dialogs).
phase_print() {
  PHASE=print
  start_x print
  start_wm
  setup_home
  start_korvane "$REC"
  wait_for 60 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  open_recording
  print_to_pdf
  stop_korvane
  end_all
}

phase_nowm() {
  PHASE=nowm
  start_x nowm
  setup_home
  # Its own copy of the recording: its files are deleted here.
  cp -r "$REC" "$WORK/rec-nowm"
  REC=$WORK/rec-nowm
  start_korvane "$REC"
  wait_for 60 main_fills_screen || fail "main window not maximised without a window manager: $WW x $WH at $WX,$WY"
  shot main
  maximise_button
  open_recording
  conversion_typed_and_closed
  print_to_pdf
  file_page_menus
  stop_korvane
  end_all
}

# Another folder opened while a recording plays, with a window manager as a user has one: the
# dialogs over the main window are placed and focused by it.
phase_rest() {
  PHASE=rest
  start_x rest
  start_wm
  setup_home
  another_folder_at_rest
  stop_korvane
  end_all
}

# The Settings' associations and password, the login form, the File page's alarm types, Delete ▸ all
# and the picker's menu, with a window manager, on recordings of their own (files are deleted).
phase_files() {
  PHASE=files
  start_x files
  start_wm
  setup_home
  # The association's folders away from the home: it must follow the variables.
  export XDG_DATA_HOME=$WORK/xdg-data-files XDG_CONFIG_HOME=$WORK/xdg-config-files
  PLAYER_INI=$XDG_CONFIG_HOME/player/Player.ini
  mkdir -p "$XDG_CONFIG_HOME/player"
  remember_password "$XDG_CONFIG_HOME/player/authz.dat" secret7
  cp "$XDG_CONFIG_HOME/player/authz.dat" "$WORK/authz-remembered"
  touch "$WORK/marker-files"
  REC=$WORK/rec-files
  "$BIN/recgen" avi "$REC" --date 2026-03-01 --start 100000 --seconds 10 --channels 2 >/dev/null
  "$BIN/recgen" avi "$REC" --date 2026-03-01 --start 110000 --seconds 10 --channels 2 --alarm >/dev/null
  start_korvane "$REC"
  wait_for 60 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  settings_files
  set_admin_password
  alarm_types
  delete_all_and_picker
  stop_korvane
  step "a new start: nothing remembered, so the clear button is greyed; the login form"
  start_korvane "$REC"
  wait_for 60 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  menu_item 1
  window "^系统设置$"
  local sx=$WX sy=$WY
  wait_for 20 eval 'grab clear-now $((sx + 20)) $((sy + 167)) 130 20 && same_picture clear-now clear-disabled' ||
    fail "the clear button is not greyed after a new start"
  click_in 512 544
  wait_gone "^系统设置$"
  login_form
  stop_korvane
  end_all
}

# --- days under a long path -------------------------------------------------------------------

# A folder below $1 whose path is $2 bytes long, of parts of at most 200 bytes.
long_folder() {
  local path=$1
  [ $(($2 - ${#path})) -ge 2 ] || fail "no room for a folder of $2 bytes below $path"
  while [ $(($2 - ${#path})) -gt 201 ]; do path=$path/$(printf 'd%.0s' $(seq 100)); done
  echo "$path/$(printf 'd%.0s' $(seq $(($2 - ${#path} - 1))))"
}

# The program's log holds the text $1 in a line.
logged() { grep -qsF "$1" "$XDG_STATE_HOME"/korvane/Log/*.log; }
# The log line of the program's search of $1 (with or without its last /) that found $2 days and $3
# groups.
searched_days() {
  logged "Search ($KORVANE_PID): $1, $2 days, $3 groups" || logged "Search ($KORVANE_PID): $1/, $2 days, $3 groups"
}

# The message box over the main window; the list's loading popup, unnamed too, is far narrower.
# Sets TIP.
message_box() {
  local id
  for id in $(xdotool search --onlyvisible --class '^korvane$' 2>/dev/null); do
    [ "$id" != "$MAIN" ] && [ "$(xdotool getwindowname "$id" 2>/dev/null)" = korvane ] || continue
    geometry "$id" || continue
    if [ "$WW" -ge 400 ]; then
      TIP=$id
      return 0
    fi
  done
  return 1
}

# December 2026's day $1 in the File page's calendar (1600x1000; the 6th to the 12th in its second row
# of weeks, from Sunday), at a point of its cell left of its number: "picked" (red) for the day
# shown, "marked" (cyan) for another day with recordings, else its colour.
december_day() {
  local p
  p=$(pixel $((16 + 22 * ($1 - 6))) 266)
  case $p in
    255,0,0) echo picked ;;
    0,255,255) echo marked ;;
    *) echo "$p" ;;
  esac
}
# What december_day says of the 10th and the 11th when day $1 of them is shown.
december_days() { if [ "$1" = 10 ]; then echo pickedmarked; else echo markedpicked; fi; }

# A .h264 day of two channels (paths of 262 bytes) and an AVI day (258 bytes) under a folder of 218
# bytes, the .h264 day first ($1 qels-first) or second (avi-first): the calendar marks both days, the
# first day's list comes with a message naming a .h264 recording as passed over, and the AVI day,
# chosen on the calendar, lists its recording.
long_days() {
  local qday aday
  case $1 in
    qels-first) qday=10 aday=11 ;;
    avi-first) qday=11 aday=10 ;;
  esac
  step "days under a long path, $1: both days marked, the passed-over path named, the AVI day listed"
  local folder ch
  folder=$(long_folder "$WORK/long-$1" 218)
  mkdir -p "$folder/2026-12-$qday"
  for ch in 1 2; do
    "$BIN/recgen" qels "$folder/2026-12-$qday/REC-0$ch-101500-000000-000000.h264" --channel $ch --seconds 4 \
      --width 160 --height 120 >/dev/null
  done
  "$BIN/recgen" avi "$folder" --date "2026-12-$aday" --start 084500 --seconds 4 --channels 2 >/dev/null
  local lengths
  lengths=$(find "$folder" -type f -printf '%f %p\n' |
    awk '{ print substr($1, length($1) - 3), length($2) }' | sort -u | tr '\n' ' ')
  [ "$lengths" = ".avi 258 h264 262 " ] || fail "the recordings' path lengths are $lengths"

  start_korvane "$folder"
  wait_for 60 main_fills_screen || fail "main window not maximised: $WW x $WH at $WX,$WY"
  wait_for 60 message_box || fail "no message naming the recordings passed over"
  shot "$1-told"
  local text named=
  for ch in 1 2; do
    text=$(sed -n 's/^12292=//p' "$BIN/language/chinese")
    text=${text/\%s/$folder/2026-12-$qday/REC-0$ch-101500-000000-000000.h264}
    logged "Search: $text" && named=1
  done
  [ -n "$named" ] ||
    fail "the message does not name a .h264 recording: $(grep -h 'Search: ' "$XDG_STATE_HOME"/korvane/Log/*.log | tail -1)"
  if [ $aday = 10 ]; then searched_days "$folder" 2 1; else searched_days "$folder" 2 0; fi ||
    fail "the search did not keep both days with the first day's groups: $(grep -h 'Search (' "$XDG_STATE_HOME"/korvane/Log/*.log | tail -1)"
  box_button only
  # The first day shown.
  [ "$(december_day 10)$(december_day 11)" = "$(december_days 10)" ] ||
    fail "the calendar shows 10 December $(december_day 10), 11 December $(december_day 11)"
  [ "$(december_day 9)" = 255,255,255 ] || fail "the calendar marks 9 December, a day without recordings"
  shot "$1-days"
  # The calendar takes no click while the list loads (its popup shows).
  wait_for 60 eval '! other_korvane_window' || fail "the list did not end loading"
  # The AVI day clicked; when it is the first day it is shown already, and the click changes nothing.
  click $((16 + 22 * (aday - 6))) 266
  [ $aday = 10 ] || wait_for 60 searched_days "$folder/2026-12-$aday" 2 1 ||
    fail "the AVI day was not searched with the days kept: $(grep -h 'Search (' "$XDG_STATE_HOME"/korvane/Log/*.log | tail -1)"
  wait_for 60 picture_at 370 280 || fail "the AVI day's recording is not listed"
  [ "$(december_day 10)$(december_day 11)" = "$(december_days $aday)" ] ||
    fail "after the AVI day was chosen the calendar shows 10 December $(december_day 10), 11 December $(december_day 11)"
  shot "$1-listed"
  stop_korvane
}

phase_longdays() {
  PHASE=longdays
  start_x longdays
  start_wm
  setup_home
  long_days qels-first
  long_days avi-first
  end_all
}

make_recordings
for phase in "${PHASES[@]}"; do
  "phase_$phase"
done
echo "real-display test passed in $SECONDS s; screenshots in $SHOTS"
