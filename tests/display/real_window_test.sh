#!/usr/bin/env bash
# The Screen in a real window: starts a private Xvfb, runs window_check in
# full screen and in a window, directly and on the 8-bit fallback, photographs the display and compares it with
# the picture drawn, switches with Alt+Enter, ends the program with Escape
# and with SIGTERM (which SDL turns into a close request), dismisses the
# "Exception" message box, and finally starts the intro and ends it: in an
# empty folder, and over the generated demo (letter-boxed full screen,
# Alt+Enter, Escape, nothing on the terminal).
# Every wait has a timeout; everything started here is stopped on exit.
# usage: real_window_test.sh WINDOW_CHECK [INTRO [ASSET_GENERATOR]]
set -u

check=$1
intro=${2:-}
assets=${3:-}
convert=/usr/bin/convert
title="HERON window check"
screen_width=1280
screen_height=800

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_support.sh"
require_tools Xvfb xdotool xwd xwininfo xdpyinfo timeout "$convert"
start_xvfb ${screen_width}x${screen_height}

# window_line NAME: the xwininfo line of the top-level window called NAME
# (xdotool cannot match the UTF-8 names SDL gives its windows).
window_line() { xwininfo -root -tree 2> /dev/null | grep -F "\"$1\":" | head -n 1; }
window_id() { window_line "$1" | awk '{print $1}'; }
# geometry NAME: WIDTHxHEIGHT+X+Y
window_geometry() { window_line "$1" | grep -o '[0-9]*x[0-9]*+-*[0-9]*+-*[0-9]*' | head -n 1; }
has_window() { [ -n "$(window_line "$1")" ]; }
geometry_is() { [ "$(window_geometry "$1")" = "$2" ]; }
printed() { grep -q "$1" "$work/$2.out"; }

finish() { # finish NAME SECONDS [CODE]: waits for the exit, checks the exit code (default 0)
  wait_until "$2" not_running || fail "$1 did not end"
  wait "$program_pid"
  local code=$?
  program_pid=""
  [ $code -eq "${3:-0}" ] || fail "$1 ended with exit code $code, not ${3:-0}"
}

photograph() { # photograph root|WINDOW_ID FILE.ppm
  if [ "$1" = root ]; then
    xwd -root -silent > "$work/shot.xwd"
  else
    xwd -id "$1" -silent > "$work/shot.xwd"
  fi || fail "xwd failed"
  timeout 30 "$convert" "xwd:$work/shot.xwd" "$2" || fail "convert failed"
}

compare_with() { # compare_with SHOT.ppm WHAT
  "$check" compare "$work/expected.ppm" "$1" > "$work/compare.out" 2> "$work/compare.err" ||
    fail "$2: the photograph differs from the picture drawn"
  echo "$2: $(cat "$work/compare.out")"
}

windowed_geometry=""

# 1. Full screen (flags 10): the window covers the desktop, the picture is
#    letter-boxed at 4:3.
start fullscreen timeout 120 "$check" show 10 "$work/expected.ppm"
wait_until 30 printed ready fullscreen || fail "no frame in full screen"
wait_until 10 geometry_is "$title" "${screen_width}x${screen_height}+0+0" ||
  fail "full-screen window is $(window_geometry "$title")"
photograph root "$work/full.ppm"
compare_with "$work/full.ppm" "full screen"
id=$(window_id "$title")

# Alt+Enter: a window of a whole multiple of 320 x 240.
xdotool key --window "$id" alt+Return
wait_until 10 eval '[ "$(window_geometry "$title" | cut -d+ -f1)" != "${screen_width}x${screen_height}" ]' ||
  fail "Alt+Enter did not leave full screen"
windowed_geometry=$(window_geometry "$title")
sleep 0.5
photograph "$id" "$work/window.ppm"
compare_with "$work/window.ppm" "after Alt+Enter, window $windowed_geometry"

xdotool key --window "$id" Escape
finish "full-screen run" 20
grep -q "key 27" "$work/fullscreen.out" || fail "Escape was not read"
echo "full-screen run: $(grep frames "$work/fullscreen.out")"

# 2. The 8-bit fallback (the 32-bit mode refused): a 640 x 400 indexed
#    display of 2 x 2 palette blocks, full screen and then in a window.
start fallback timeout 120 "$check" show-fallback 10 "$work/expected.ppm"
wait_until 30 printed ready fallback || fail "no frame from the fallback"
wait_until 10 geometry_is "$title" "${screen_width}x${screen_height}+0+0" ||
  fail "full-screen fallback window is $(window_geometry "$title")"
photograph root "$work/fallback.ppm"
compare_with "$work/fallback.ppm" "8-bit fallback, full screen"
id=$(window_id "$title")
xdotool key --window "$id" alt+Return
wait_until 10 eval '[ "$(window_geometry "$title" | cut -d+ -f1)" != "${screen_width}x${screen_height}" ]' ||
  fail "Alt+Enter did not leave full screen"
sleep 0.5
photograph "$id" "$work/fallback-window.ppm"
compare_with "$work/fallback-window.ppm" "8-bit fallback, window $(window_geometry "$title")"
xdotool key --window "$id" Escape
finish "fallback run" 20

# 3. Windowed (flags 14), then full screen by Alt+Enter, then SIGTERM, which
#    SDL delivers as a request to close, read as Escape.
start windowed timeout 120 "$check" show 14 "$work/expected.ppm"
wait_until 30 printed ready windowed || fail "no frame in a window"
wait_until 10 has_window "$title" || fail "no window"
geometry=$(window_geometry "$title")
[ "${geometry%%+*}" = "${windowed_geometry%%+*}" ] ||
  fail "window is $geometry, after Alt+Enter it was $windowed_geometry"
id=$(window_id "$title")
photograph "$id" "$work/window2.ppm"
compare_with "$work/window2.ppm" "window $geometry"
xdotool key --window "$id" alt+Return
wait_until 10 geometry_is "$title" "${screen_width}x${screen_height}+0+0" ||
  fail "Alt+Enter did not go full screen: $(window_geometry "$title")"
sleep 0.5
photograph root "$work/full2.ppm"
compare_with "$work/full2.ppm" "after Alt+Enter, full screen"
kill -TERM "$program_pid"
finish "windowed run" 20
grep -q "key 27" "$work/windowed.out" || fail "the close request was not read as Escape"

# 4. The engine's exception: the message box captioned "Exception" waits
#    for OK; dismissed with Return over it, the program ends with 0.
start throw timeout 60 "$check" throw
wait_until 20 has_window Exception || fail "no message box"
box=$(window_geometry Exception)
IFS='x+' read -r bw bh bx by <<< "$box"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
sleep 0.3
xdotool key Return
finish "message box run" 20
grep -q "Exception: FileManager: File: titulo.\* not found" "$work/throw.err" ||
  fail "the message was not written to stderr"
echo "message box $box dismissed"

# 5. The intro program: ends with 0 after Escape, or with 1 after its
#    message box, when it stops on something missing in this empty folder.
if [ -n "$intro" ]; then
  intro_title="Brakel QVRT Fast Intro"
  ( cd "$work" && exec timeout 120 "$intro" ) > "$work/intro.out" 2> "$work/intro.err" &
  program_pid=$!
  intro_visible() { has_window "$intro_title" || has_window Exception || not_running; }
  wait_until 30 intro_visible || fail "the intro showed nothing"
  sleep 1
  expected_code=1
  if has_window Exception; then
    box=$(window_geometry Exception)
    IFS='x+' read -r bw bh bx by <<< "$box"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
    sleep 0.3
    xdotool key Return
    echo "intro: dismissed its message box: $(head -n 1 "$work/intro.err")"
  elif has_window "$intro_title"; then
    expected_code=0
    xdotool key --window "$(window_id "$intro_title")" Escape
  fi
  finish "intro" 30 "$expected_code"
  echo "intro ended with exit code $expected_code"
fi

# mean_of FILE.ppm WIDTHxHEIGHT+X+Y: the mean brightness of that part, 0..1.
mean_of() { timeout 30 "$convert" "$1" -crop "$2" +repage -format '%[fx:mean]' info:; }
is_black() { [ "$(mean_of "$1" "$2")" = 0 ]; }
# The letter-boxed 4:3 picture on this 16:10 screen: 1067 x 800 in the middle.
picture_width=$(( (screen_height * 4 + 1) / 3 ))
bar_width=$(( (screen_width - picture_width) / 2 ))

# 6. The intro over the whole demo: full screen with black bars beside the
#    4:3 picture, a window after Alt+Enter, Escape ends it with 0, and it
#    writes nothing to the terminal.
if [ -n "$intro" ] && [ -n "$assets" ]; then
  "$assets" "$work/demo" > "$work/assets.out" 2> "$work/assets.err" || fail "the demo could not be generated"
  ( cd "$work/demo" && exec timeout 120 "$intro" ) > "$work/demo-intro.out" 2> "$work/demo-intro.err" &
  program_pid=$!
  wait_until 30 has_window "$intro_title" || fail "the intro over the demo showed no window"
  wait_until 10 geometry_is "$intro_title" "${screen_width}x${screen_height}+0+0" ||
    fail "the intro's full-screen window is $(window_geometry "$intro_title")"
  # Past the first seconds of the fade the picture is no longer black.
  shown() {
    photograph root "$work/demo.ppm"
    ! is_black "$work/demo.ppm" "600x600+$(( screen_width / 2 - 300 ))+100"
  }
  wait_until 30 shown || fail "the intro showed only black"
  is_black "$work/demo.ppm" "$(( bar_width - 2 ))x${screen_height}+0+0" || fail "the left bar is not black"
  is_black "$work/demo.ppm" "$(( bar_width - 2 ))x${screen_height}+$(( screen_width - bar_width + 2 ))+0" ||
    fail "the right bar is not black"
  ! is_black "$work/demo.ppm" "4x${screen_height}+$(( bar_width + 2 ))+0" || fail "the picture does not reach its left edge"
  echo "intro over the demo: full screen, letter-boxed at ${picture_width} x ${screen_height}"
  id=$(window_id "$intro_title")
  xdotool key --window "$id" alt+Return
  wait_until 10 eval '[ "$(window_geometry "$intro_title" | cut -d+ -f1)" != "${screen_width}x${screen_height}" ]' ||
    fail "Alt+Enter did not take the intro out of full screen"
  echo "intro over the demo: window $(window_geometry "$intro_title") after Alt+Enter"
  xdotool key --window "$id" Escape
  finish "intro over the demo" 30
  [ ! -s "$work/demo-intro.err" ] && [ ! -s "$work/demo-intro.out" ] ||
    fail "the intro wrote to the terminal"
  echo "intro over the demo: Escape ended it with 0, nothing on the terminal"
fi
echo "PASS"
