# Sourced by the display tests: checks their tools, makes $work (removed on
# exit), starts a private Xvfb and gives the helpers the tests share. A test
# that starts more than $program_pid defines more_cleanup, called on exit
# before the X server is stopped.
# usage: require_tools TOOL...; start_xvfb WIDTHxHEIGHT

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "missing tool: $tool (run scripts/setup)"; exit 1; }
  done
}

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2> /dev/null
  declare -F more_cleanup > /dev/null && more_cleanup
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.out "$work"/*.err; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  exit 1
}

# wait_until SECONDS COMMAND...: retries COMMAND every 0.1 s.
wait_until() {
  local limit=$(( $1 * 10 )) i=0
  shift
  until "$@"; do
    i=$((i + 1))
    [ $i -ge $limit ] && return 1
    sleep 0.1
  done
}

# Xvfb picks a free display number itself and writes it to fd 3.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3> "$work/display" 2> "$work/xvfb.err" &
  xvfb_pid=$!
  wait_until 15 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  wait_until 10 xdpyinfo > /dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
  echo "Xvfb on $DISPLAY, $1"
}

running() { kill -0 "$program_pid" 2> /dev/null; }
not_running() { ! running; }

start() { # start NAME COMMAND...
  local name=$1
  shift
  "$@" > "$work/$name.out" 2> "$work/$name.err" &
  program_pid=$!
}
