#!/usr/bin/env bash
# Makes the wine prefix the windows tests share, once: wineboot -i, bounded.
# usage: make_prefix.sh WINEBOOT PREFIX
set -eu
wineboot=$1
prefix=$2
if [ -f "$prefix/system.reg" ] && [ -f "$prefix/.heron-ready" ]; then
  echo "wine prefix $prefix is ready"
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"
# No display: wineboot needs none.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 150 "$wineboot" -i
# wineboot returns before its server has written the registry.
timeout 60 wineserver -w || true
touch "$prefix/.heron-ready"
echo "wine prefix $prefix made"
