#!/bin/sh
# Builds the project, boots a device in ./device (or $CE_ROOT) and shows its registry and processes.
set -eu
cd "$(dirname "$0")"
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

cedev=build/ce/cli/cedev
root=${CE_ROOT:-device}
$cedev boot --root "$root"
cp build/tests/programs/exitwith.exe "$root/fs/Windows/"
printf '%s\n' '== a program of the device: \Windows\exitwith.exe 7'
code=0
$cedev run --root "$root" --wait exitwith 7 || code=$?
echo "it ended with exit code $code"
echo "== registry"
$cedev reg export --root "$root"
echo "== processes"
$cedev ps --root "$root"
echo
echo "The device keeps running. Try: $cedev reg query --root $root HKLM\\\\Ident"
echo "Stop it with: $cedev halt --root $root"
