#!/bin/sh
# Times xinput_calibrator --fake under Xvfb from its start to its window being mapped, and reads its
# peak memory, for comparison with the calibration program (calib_program_bench). Needs the Debian
# packages xinput-calibrator, xvfb and x11-utils.
set -eu
display=:97
Xvfb $display -screen 0 800x480x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for i in $(seq 50); do xwininfo -display $display -root >/dev/null 2>&1 && break; sleep 0.1; done
for run in 1 2 3 4 5; do
    start=$(date +%s%N)
    DISPLAY=$display xinput_calibrator --fake >/dev/null 2>&1 &
    pid=$!
    until xwininfo -display $display -root -tree 2>/dev/null | grep -q "800x480+0+0"; do :; done
    end=$(date +%s%N)
    sleep 0.3
    peak=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null || true
    echo "run $run: start to mapped $(( (end - start) / 1000 )) us, peak memory ${peak} KiB"
done
