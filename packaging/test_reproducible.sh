#!/usr/bin/env bash
# make dist again, into a folder of its own: the same bytes as dist/.
# usage: test_reproducible.sh DIST NATIVE_BUILD WINDOWS_BUILD LINUX_BUILD WINDOWS_DEPS
set -u
dist=$1 native=$2 windows=$3 linux=$4 windows_deps=$5
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ -f "$dist/SHA256SUMS" ] || { echo "FAIL: $dist/SHA256SUMS is missing: run make dist"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 900 "$root/scripts/dist" --out "$work/again" --native "$native" --windows "$windows" --linux "$linux" \
  --site "$native/web" --windows-deps "$windows_deps" \
  --linux-deps "$("$root/scripts/build-deps" --print-prefix linux-static)" 2> "$work/dist.err" ||
  { tail -n 20 "$work/dist.err"; echo "FAIL: scripts/dist failed"; exit 1; }
if ! diff "$dist/SHA256SUMS" "$work/again/SHA256SUMS"; then
  echo "FAIL: a second make dist gave other bytes"
  exit 1
fi
echo "the same bytes again:"
cat "$work/again/SHA256SUMS"
