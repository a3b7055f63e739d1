#!/usr/bin/env bash
# intro.exe under wine on a private Xvfb: a frame on the screen equal to the
# native capture's frame of the same moment (sampled at the pixel centres),
# Escape ends it with 0, and a demo without one picture shows the
# "Exception" box, after which it ends with 1. Every wait has a timeout.
# usage: intro_test.sh WINE INTRO_EXE WINDOW_CHECK NATIVE_CAPTURE NATIVE_ASSETS
set -u
wine=$1
intro_exe=$2
check=$3
native_capture=$4
native_assets=$5
convert=/usr/bin/convert
title="Brakel QVRT Fast Intro"

source "$(dirname "${BASH_SOURCE[0]}")/../../tests/display/xvfb_support.sh"
require_tools Xvfb xdotool xwd xwininfo xdpyinfo timeout "$convert"
more_cleanup() { timeout 20 wineserver -k 2> /dev/null || true; }
start_xvfb 1024x768

window_line() { xwininfo -root -tree 2> /dev/null | grep -F "\"$1\":" | head -n 1; }
window_id() { window_line "$1" | awk '{print $1}'; }
window_geometry() { window_line "$1" | grep -o '[0-9]*x[0-9]*+-*[0-9]*+-*[0-9]*' | head -n 1; }
has_window() { [ -n "$(window_line "$1")" ]; }

finish() { # finish NAME SECONDS CODE
  wait_until "$2" not_running || fail "$1 did not end"
  wait "$program_pid"
  local code=$?
  program_pid=""
  [ $code -eq "$3" ] || fail "$1 ended with exit code $code, not $3"
}

"$native_assets" "$work/demo" > /dev/null || fail "heron-assets failed"

# The reference: the closing picture, which stands still from 53.8 s to the
# end at 58 s; the native capture's frame at 56 s.
"$native_capture" --quiet --jobs 1 --fps 50 --from 56000 --until 56020 --out "$work/reference" "$work/demo" \
  2> "$work/reference.err" || fail "the native capture failed"
"$convert" "$work/reference/frame_002800.png" "$work/expected.ppm" || fail "convert failed"

run_intro() { # run_intro NAME FOLDER
  (cd "$2" && exec timeout 150 "$wine" "$intro_exe") > "$work/$1.out" 2> "$work/$1.err" &
  program_pid=$!
}

# 1. The whole intro: photographs from 50 s on until one equals the
#    reference; then Escape (or its own end at 58 s) ends it with 0.
run_intro play "$work/demo"
wait_until 60 has_window "$title" || fail "no intro window"
started=$SECONDS
echo "intro window $(window_geometry "$title")"
matched=""
while running && [ $((SECONDS - started)) -lt 75 ]; do
  if [ $((SECONDS - started)) -ge 50 ]; then
    xwd -root -silent > "$work/shot.xwd" 2> /dev/null &&
      timeout 30 "$convert" "xwd:$work/shot.xwd" "$work/shot.ppm" 2> /dev/null &&
      "$check" compare "$work/expected.ppm" "$work/shot.ppm" > "$work/compare.out" 2> /dev/null && {
      matched="at $((SECONDS - started)) s after the window opened: $(cat "$work/compare.out")"
      break
    }
  fi
  sleep 0.4
done
[ -n "$matched" ] || fail "no photograph equalled the native capture's frame at 56 s"
echo "screen equals the native frame at 56 s, $matched"
running && xdotool key --window "$(window_id "$title")" Escape
finish "the whole intro" 30 0

# 2. Escape early: exit code 0.
run_intro escape "$work/demo"
wait_until 60 has_window "$title" || fail "no intro window"
sleep 3
xdotool key --window "$(window_id "$title")" Escape
finish "the intro ended by Escape" 30 0
echo "Escape: exit code 0"

# 3. No "logo": the box captioned "Exception", dismissed, then exit code 1.
mkdir "$work/broken"
cp "$work/demo"/* "$work/broken"/
rm -f "$work/broken"/logo.*
run_intro broken "$work/broken"
wait_until 60 has_window Exception || fail "no message box"
box=$(window_geometry Exception)
grep -q "Exception: FileManager: File: logo.\* not found" "$work/broken.err" ||
  fail "the message was not written to stderr"
xdotool key --window "$(window_id Exception)" Return
finish "the intro without logo" 30 1
echo "missing picture: box $box, exit code 1"
