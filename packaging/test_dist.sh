#!/usr/bin/env bash
# One download of dist/ unpacked and run, every wait bounded:
#   windows  the zip: its files, intro.exe under wine on a private Xvfb,
#            ended by Escape with 0
#   linux    the tarball: the libraries the intro needs (glibc's only, none
#            newer than this machine's), the intro on a private Xvfb, Escape, 0
#   web      the site's zip in headless Chromium: it plays with sound and
#            Escape ends it (web/test/play_test.mjs on the unpacked site)
# usage: test_dist.sh windows DIST VERSION WINE
#        test_dist.sh linux DIST VERSION
#        test_dist.sh web DIST VERSION NODE NATIVE_BUILD
set -u
kind=$1
dist=$2
version=$3
name="brakel-fast-intro-$version"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
title="Brakel QVRT Fast Intro"

source "$root/tests/display/xvfb_support.sh"

window_line() { xwininfo -root -tree 2> /dev/null | grep -F "\"$1\":" | head -n 1; }
window_id() { window_line "$1" | awk '{print $1}'; }
has_window() { [ -n "$(window_line "$1")" ]; }
has_files() { # has_files FOLDER FILE...
  local folder=$1 f
  shift
  for f in "$@"; do
    [ -f "$folder/$f" ] || fail "$f is missing from the download"
  done
}
demo_files="logo.tga kolibri.tga titulo.* efectos.tcv escenita.tsc mod_song.it"
has_demo() {
  local f
  for f in $demo_files; do
    compgen -G "$1/$f" > /dev/null || fail "the demo file $f is missing"
  done
}
play_and_escape() { # play_and_escape FOLDER COMMAND...: window, Escape, exit 0
  local folder=$1
  shift
  (cd "$folder" && exec timeout 120 "$@") > "$work/play.out" 2> "$work/play.err" &
  program_pid=$!
  wait_until 60 has_window "$title" || fail "no intro window"
  sleep 3
  running || fail "the intro ended early"
  xdotool key --window "$(window_id "$title")" Escape
  wait_until 30 not_running || fail "Escape did not end the intro"
  wait "$program_pid"
  local code=$?
  program_pid=""
  [ $code -eq 0 ] || fail "the intro ended with $code after Escape"
  grep -v "^ALSA lib\|no audio device" "$work/play.err" > "$work/play-unexpected.err" || true
  echo "played, Escape ended it with 0"
}

case "$kind" in
  windows)
    wine=$4
    zip="$dist/$name-windows-x64.zip"
    [ -f "$zip" ] || fail "$zip is missing: run make dist"
    require_tools unzip Xvfb xdotool xwininfo xdpyinfo timeout
    more_cleanup() { timeout 20 wineserver -k 2> /dev/null || true; }
    unzip -q "$zip" -d "$work" || fail "unzip failed"
    folder="$work/$name-windows-x64"
    has_files "$folder" intro.exe README.txt LICENSE.txt notices/SDL2.txt notices/libopenmpt.txt \
      notices/mingw-w64-runtime-and-winpthreads.txt
    has_demo "$folder"
    grep -q "SmartScreen" "$folder/README.txt" || fail "README.txt does not explain the SmartScreen prompt"
    start_xvfb 1024x768
    play_and_escape "$folder" "$wine" intro.exe
    ;;
  linux)
    tarball="$dist/$name-linux-x64.tar.gz"
    [ -f "$tarball" ] || fail "$tarball is missing: run make dist"
    require_tools readelf objdump Xvfb xdotool xwininfo xdpyinfo timeout
    tar -xzf "$tarball" -C "$work" || fail "tar failed"
    folder="$work/$name-linux-x64"
    has_files "$folder" intro README.txt LICENSE.txt notices/SDL2.txt notices/libopenmpt.txt
    has_demo "$folder"
    needed=$(readelf -d "$folder/intro" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    for library in $needed; do
      case "$library" in
        libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
        *) fail "the intro needs $library, which not every Linux has" ;;
      esac
    done
    newest=$(objdump -T "$folder/intro" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
    here=$(getconf GNU_LIBC_VERSION | awk '{print $2}')
    [ "$(printf '%s\n%s\n' "$newest" "$here" | sort -V | tail -n 1)" = "$here" ] ||
      fail "the intro needs glibc $newest, newer than this machine's $here"
    grep -q "glibc $newest" "$folder/README.txt" || fail "README.txt does not name glibc $newest"
    echo "needs only: $needed(glibc $newest or later)"
    start_xvfb 1024x768
    SDL_AUDIODRIVER=dummy play_and_escape "$folder" ./intro
    ;;
  web)
    node=$4
    native=$5
    zip="$dist/$name-web.zip"
    [ -f "$zip" ] || fail "$zip is missing: run make dist"
    require_tools unzip
    unzip -q "$zip" -d "$work" || fail "unzip failed"
    folder="$work/$name-web"
    has_files "$folder" index.html intro.js README.txt LICENSE.txt licenses/chiptune3.txt licenses/libopenmpt.txt
    timeout 300 "$node" "$root/web/test/play_test.mjs" --site "$folder" --native "$native" --chromium "" ||
      fail "the unpacked site does not play"
    ;;
  *)
    echo "usage: test_dist.sh windows|linux|web DIST VERSION ..."
    exit 2
    ;;
esac
