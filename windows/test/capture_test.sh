#!/usr/bin/env bash
# heron-capture built for Windows, under wine, against the native one: every
# frame of the whole intro at 50 fps and the WAV, byte for byte.
# usage: capture_test.sh WINE CAPTURE_EXE NATIVE_CAPTURE NATIVE_ASSETS
set -u
wine=$1
capture_exe=$2
native_capture=$3
native_assets=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done; exit 1; }

"$native_assets" "$work/demo" > /dev/null || fail "heron-assets failed"
# The native capture in a few jobs (the same bytes as one), the Windows one
# in its one job.
timeout 300 "$native_capture" --quiet --jobs 4 --fps 50 --out "$work/native" "$work/demo" 2> "$work/native.err" ||
  fail "the native capture failed"
timeout 600 "$wine" "$capture_exe" --quiet --fps 50 --out "$work/windows" "$work/demo" 2> "$work/windows.err" ||
  fail "the Windows capture failed"

(cd "$work/native" && ls | LC_ALL=C sort) > "$work/native.list"
(cd "$work/windows" && ls | LC_ALL=C sort) > "$work/windows.list"
frames=$(grep -c '^frame_.*\.png$' "$work/native.list")
[ "$frames" -gt 2800 ] || fail "the native capture wrote only $frames frames"
diff "$work/native.list" "$work/windows.list" > "$work/list.err" || fail "the two captures wrote different files"
(cd "$work/native" && LC_ALL=C sha256sum $(cat "$work/native.list")) > "$work/native.sums"
(cd "$work/windows" && LC_ALL=C sha256sum $(cat "$work/native.list")) > "$work/windows.sums"
if ! diff "$work/native.sums" "$work/windows.sums" > "$work/sums.err"; then
  echo "differing files: $(grep -c '^>' "$work/sums.err")"
  fail "the Windows capture differs from the native one"
fi
echo "$frames frames and music.wav identical to the native capture"
