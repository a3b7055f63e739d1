#!/usr/bin/env bash
# What intro.exe is made of: it imports Windows' own DLLs only (no DLL of
# ours to ship), runs in the GUI subsystem, carries its version, manifest and
# icon, has no link time stamp, and holds no aligned vector move (GCC keeps
# the Win64 stack 16-byte aligned, so a 32-byte aligned spill would fault).
# usage: exe_test.sh OBJDUMP INTRO_EXE VERSION
set -u
objdump=$1
exe=$2
version=$3
fail() { echo "FAIL: $*"; exit 1; }

headers=$("$objdump" -p "$exe") || fail "objdump cannot read $exe"
allowed="ADVAPI32 GDI32 IMM32 KERNEL32 msvcrt ole32 OLEAUT32 SETUPAPI SHELL32 USER32 VERSION WINMM"
for dll in $(grep 'DLL Name:' <<<"$headers" | awk '{print $3}'); do
  grep -qiw "${dll%.dll}" <<<"$allowed" || fail "imports $dll, which Windows does not ship"
done
echo "imports: $(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | tr '\n' ' ')"
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI program"
grep -q 'Time/Date.*1970' <<<"$headers" || fail "the link time stamp is set: $(grep Time/Date <<<"$headers")"

utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
grep -qaF "$(utf16 "Brakel QVRT Fast Intro")" "$exe" || fail "no version resource with the product name"
grep -qaF "$(utf16 "$version")" "$exe" || fail "the version resource does not say $version"
grep -qaF "PerMonitorV2" "$exe" || fail "no DPI-aware manifest"

aligned=$("$objdump" -d --no-show-raw-insn "$exe" | grep -cE '\svmov(aps|apd|dqa|dqa32|dqa64|ntdq|ntps|ntpd)\s') || true
[ "$aligned" -eq 0 ] || fail "$aligned aligned vector moves"
echo "GUI subsystem, version $version, DPI-aware manifest, no link time stamp, no aligned vector move"
