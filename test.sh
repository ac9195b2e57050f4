#!/bin/sh
# Builds and runs every test: the normal build, then the address+undefined and thread sanitizer
# builds on the tests that can run under them.
set -eu
cd "$(dirname "$0")"
tools/deps.sh

jobs=$(nproc)
start=$(date +%s)
# each stage names itself with the minutes since the start and the processor minutes spent so far
# (the user and system time of the commands it waited for; a device's server is detached and not
# counted), so a slow run shows where its time went and whether the cores were busy
# (times must run in this shell, not in a command substitution's, to see the finished commands)
times_file=$(mktemp)
checks=
checks_log=
# a failed stage ends the run: the checks running beside the asan build end with it
finish() {
    if [ -n "$checks" ]; then kill "$checks" 2>/dev/null || true; fi
    rm -f "$times_file" $checks_log
}
trap finish EXIT
stage() {
    times > "$times_file"
    cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) / 60 }' "$times_file")
    echo "== $* (at $(( ($(date +%s) - start) / 60 )) min, $cpu min of CPU)"
}
# ccache, where it is, keys objects by paths relative to this folder: a clean clone anywhere reuses
# what an earlier build of the same sources compiled
if command -v ccache >/dev/null 2>&1; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
fi
build() {
    stage "$1 build"
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}
# tests PRESET [AT_ONCE]: the preset's tests, as many at a time as there are cores unless told otherwise
tests() {
    stage "$1 tests"
    ctest --preset "$1" -j "${2:-$jobs}"
}

build default
tests default
# The package and Wine checks wait on lintian, dpkg and Wine more than they use a core: they run
# beside the address sanitizer's build, their output shown once both have ended.
stage "package and Wine checks, beside the asan build"
checks_log=$(mktemp)
(
    set -e
    # the Debian package of the normal build: lintian finds no fault in it, and extracted into a
    # temporary folder, it runs the demo from there
    tools/package-check build
    # the three programs built for a desktop Windows (mingw-w64) and run under Wine, beside the device
    tools/wine-check
    # the Win32 probes of tests/wine under Wine and on the device, compared line by line
    tools/wine-diff
) > "$checks_log" 2>&1 &
checks=$!
build asan
checks_status=0
wait "$checks" || checks_status=$?
checks=
stage "package and Wine checks ended"
cat "$checks_log"
if [ "$checks_status" -ne 0 ]; then
    echo "test.sh: the package or Wine checks failed (exit $checks_status)" >&2
    exit 1
fi
tests asan
# under the thread sanitizer a test spends much of its time waiting (each step's command starts slowly,
# the device answers slowly): three tests a core keep both cores busy (98 % against 91 % with two)
build tsan
tests tsan $((jobs * 3))
stage "fuzz"
# a short round of every libFuzzer target (tests/fuzz); a crash fails the run and names its input
tools/fuzz 30
stage "all tests passed"
