#!/usr/bin/env bash
# Ends that come from outside, under a private Xvfb: SIGTERM and SIGINT while
# the "Exception" message box is up close the box (and the processes that
# show it) and the program ends as after OK; then the X server is killed
# under a running window, and the program reports "the display connection
# was lost" as its own display failure instead of Xlib's text.
# Every wait has a timeout; everything started here is stopped on exit.
# usage: signals_test.sh WINDOW_CHECK [INTRO]
set -u

check=$1
intro=${2:-}

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_support.sh"
require_tools Xvfb xwininfo xdpyinfo timeout ps pgrep

box_group=""
more_cleanup() { [ -n "$box_group" ] && kill -KILL -- "-$box_group" 2> /dev/null; }

start_xvfb 1280x800

has_window() { xwininfo -root -tree 2> /dev/null | grep -qF "\"$1\":"; }
no_window() { ! has_window "$1"; }
group_gone() { ! pgrep -g "$1" > /dev/null; }
# The box's process: the child of the program, which is the child of the
# timeout that guards it.
box_process() {
  local program
  program=$(ps -o pid= --ppid "$program_pid" | head -n 1 | tr -d ' ')
  [ -n "$program" ] && ps -o pid= --ppid "$program" | head -n 1 | tr -d ' '
}

# finish NAME SECONDS: waits for the exit; the code is the program's own (0,
# or 1 where it reports its failure so), never death by a signal.
finish() {
  wait_until "$2" not_running || fail "$1 did not end"
  wait "$program_pid"
  local code=$?
  program_pid=""
  [ $code -eq 0 ] || [ $code -eq 1 ] || fail "$1 ended with exit code $code"
  echo "$1: exit code $code"
}

# box_signal NAME SIGNAL COMMAND...: COMMAND shows the "Exception" box; the
# signal closes it and ends the program, and no process of the box is left.
box_signal() {
  local name=$1 signal=$2
  shift 2
  start "$name" "$@"
  wait_until 30 has_window Exception || fail "$name: no message box"
  # The box is shown from a child of the program that leads its own group.
  box_group=$(box_process)
  [ -n "$box_group" ] || fail "$name: the box has no process of its own"
  kill "-$signal" "$program_pid"
  finish "$name after SIG$signal" 20
  wait_until 10 no_window Exception || fail "$name: the box stayed after SIG$signal"
  wait_until 10 group_gone "$box_group" || fail "$name: the box's processes stayed after SIG$signal"
  box_group=""
}

# 1. SIGTERM and SIGINT while the box waits for OK. timeout guards against a
#    hang and gives the program SIGINT back (a background job of a script
#    starts with it ignored); --foreground makes it pass a signal on once,
#    to the program alone, not a second time to its whole group.
box_signal "message box" TERM timeout --foreground 60 "$check" throw
box_signal "message box" INT timeout --foreground 60 "$check" throw
grep -q "Exception: FileManager: File: titulo.\* not found" "$work/message box.err" ||
  fail "the message was not written to stderr"

# 2. The intro in an empty folder stops at its first missing file and shows
#    the box; SIGTERM ends it as OK would.
if [ -n "$intro" ]; then
  mkdir "$work/empty"
  ( cd "$work/empty" && exec timeout --foreground 60 "$intro" ) > "$work/intro.out" 2> "$work/intro.err" &
  program_pid=$!
  wait_until 30 has_window Exception || fail "intro: no message box"
  box_group=$(box_process)
  kill -TERM "$program_pid"
  finish "intro after SIGTERM" 20
  wait_until 10 no_window Exception || fail "intro: the box stayed after SIGTERM"
  [ -z "$box_group" ] || wait_until 10 group_gone "$box_group" || fail "intro: the box's processes stayed"
  box_group=""
fi

# 3. The X server dies under a running window (last: the display is gone).
start "lost display" timeout 60 "$check" show 14 "$work/expected.ppm"
wait_until 30 grep -q ready "$work/lost display.out" || fail "no frame in a window"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2> /dev/null
xvfb_pid=""
finish "lost display" 20
grep -qx "Error: the display connection was lost" "$work/lost display.err" ||
  fail "the loss was not reported as the display's failure"
! grep -q "X connection\|XIO" "$work/lost display.err" || fail "Xlib printed its own text"
echo "PASS"
