#!/bin/bash
# Compares NrvusbCalib with xinput_calibrator --fake (under Xvfb 800x480x24) in one run: ROUNDS
# rounds of each, interleaved. The peer is timed by bench/map_wait.c from its start to its window's
# MapNotify and to the first pixel of its first target on the screen (Xvfb keeps its screen in an
# XWD file, -fbdir: a pixel there shows as soon as the server draws it), looked at every 100 us with
# the watcher asleep on its X connection in between; NrvusbCalib from its start to the first paint of
# its first target by calib_program_bench, which looks at one pixel of the screen every 100 us.
# Peak memory (VmHWM) is read 300 ms after the target shows, then the program is ended. Each round
# also times bench/pixel_floor.c: the pixels NrvusbCalib paints before its first target, drawn by a
# bare static program with no window system, the floor of NrvusbCalib's figure on this machine. Then
# the peak memory of NrvusbLoader and NrvusbCpl (dialog_programs_bench). Usage: [ROUNDS] (9 by
# default), after one uncounted round of each.
set -eu
rounds=${1:-9}
case $rounds in '' | *[!0-9]* | 0) echo "compare: ROUNDS must be a positive number, not '$rounds'" >&2; exit 2 ;; esac
settle_ms=300
quiet_s=0.2
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build

# the Debian packages of the peer and of the waiter, when any is missing
missing=""
for package in xinput-calibrator xvfb libx11-dev gcc; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then as_root=""; elif command -v sudo >/dev/null; then as_root=sudo; else
        echo "compare: missing packages:$missing; install them as root (apt-get install$missing)" >&2
        exit 1
    fi
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
"$here/tools/deps.sh"

echo "building calib_program_bench and dialog_programs_bench (build/)"
cd "$here"
[ -f "$build/CMakeCache.txt" ] || cmake --preset default >/dev/null
cmake --build --preset default --target calib_program_bench dialog_programs_bench >/dev/null
cc -O2 -Wall -Wextra -Werror -o "$build/bench/map_wait" "$here/bench/map_wait.c" -lX11
cc -O2 -Wall -Wextra -Werror -static -o "$build/bench/pixel_floor" "$here/bench/pixel_floor.c"

# in memory where the machine has it: Xvfb's screen file on a disk is written back while the rounds
# run, which both sides would pay at random
work=$(mktemp -d -p "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
xvfb="" ours=""
finish() {
    [ -n "$ours" ] && { exec 4>&-; wait "$ours" 2>/dev/null || true; }
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT

# Xvfb names its display on fd 3 once it takes connections
mkfifo "$work/display"
mkdir "$work/fb"
Xvfb -displayfd 3 -screen 0 800x480x24 -fbdir "$work/fb" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r number <"$work/display" || { echo "compare: Xvfb did not start: $(tail -1 "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$number

# calib_program_bench boots its device once, then runs one round per line on fd 4, answering on fd 5
mkfifo "$work/request" "$work/answer"
"$build/bench/calib_program_bench" --rounds-on-request $settle_ms <"$work/request" >"$work/answer" &
ours=$!
exec 4>"$work/request" 5<"$work/answer"

# the peer's first target: a red cross centred on (100, 60) of the 800x480 screen
peer_target=("$work/fb/Xvfb_screen0" 100 60 ff0000)
peer_map_ms=() peer_ms=() peer_kb=() our_ms=() our_kb=() floor_ms=()
# round 0 of each warms the page cache and is not counted
for ((round = 0; round <= rounds; ++round)); do
    # each side starts on a machine that has finished with the one before: the ending of a program
    # (its server's and Xvfb's share of it) runs for a few milliseconds after it is gone
    sleep $quiet_s
    read -r peer_map peer_round peer_round_kb < <("$build/bench/map_wait" $settle_ms --pixel "${peer_target[@]}" xinput_calibrator --fake)
    [ -n "$peer_round_kb" ] || { echo "compare: map_wait failed" >&2; exit 1; }
    sleep $quiet_s
    echo >&4
    read -r ms kb <&5 || { echo "compare: calib_program_bench ended early" >&2; exit 1; }
    sleep $quiet_s
    floor_round=$("$build/bench/pixel_floor")
    [ $round -eq 0 ] && continue
    peer_map_ms+=("$peer_map") peer_ms+=("$peer_round") peer_kb+=("$peer_round_kb") our_ms+=("$ms") our_kb+=("$kb") floor_ms+=("$floor_round")
    echo "round $round/$rounds: xinput_calibrator map $peer_map ms, target $peer_round ms, $peer_round_kb KiB; NrvusbCalib $ms ms $kb KiB; pixels alone $floor_round ms"
done
exec 4>&-
wait "$ours"
ours=""

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
max() { printf '%s\n' "$@" | sort -g | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "measuring the peak memory of NrvusbLoader and NrvusbCpl (dialog_programs_bench)"
dialogs=$("$build/bench/dialog_programs_bench") || { echo "compare: dialog_programs_bench failed" >&2; exit 1; }
loader_kb=$(echo "$dialogs" | awk '/^NrvusbLoader: peak memory/ {print $4}')
cpl_kb=$(echo "$dialogs" | awk '/^NrvusbCpl: peak memory/ {print $4}')

peer_map_median=$(median "${peer_map_ms[@]}") peer_median=$(median "${peer_ms[@]}") our_median=$(median "${our_ms[@]}") floor_median=$(median "${floor_ms[@]}")
peer_peak=$(max "${peer_kb[@]}") our_peak=$(max "${our_kb[@]}")
echo
echo "$rounds rounds each, interleaved, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "xinput_calibrator: start to map median $peer_map_median ms; start to first target pixels median $peer_median ms"
echo "NrvusbCalib: start to first target pixels median $our_median ms, ratio $(ratio "$our_median" "$peer_median") to the peer's first target (goal <= 0.5), $(ratio "$our_median" "$peer_map_median") to its map"
echo "the same pixels drawn by a bare program (bench/pixel_floor.c): median $floor_median ms; NrvusbCalib is $(ratio "$our_median" "$floor_median") times it (goal <= 1.5)"
echo "peak memory NrvusbCalib $our_peak KiB vs $peer_peak KiB, ratio $(ratio "$our_peak" "$peer_peak") (goal < 1)"
echo "peak memory NrvusbLoader $loader_kb KiB, ratio $(ratio "$loader_kb" "$peer_peak"); NrvusbCpl $cpl_kb KiB, ratio $(ratio "$cpl_kb" "$peer_peak") (goal < 1)"
