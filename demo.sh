#!/bin/sh
# Builds cedev and the device's programs, then goes the whole road of the three programs on a fresh
# device for each panel profile (cedev demo): a picture of every step, the pointer's error after
# calibration and a summary table. Exits with the demo's code.
set -eu
cd "$(dirname "$0")"
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target cedev ce_image

code=0
build/ce/cli/cedev demo --panel all --out demo-out || code=$?
echo
echo "Pictures: demo-out/contact-sheet.png (every step on every panel), each panel's steps in"
echo "demo-out/<panel>/NN-step.png, and all of it with the summary in demo-out/index.html"
exit $code
