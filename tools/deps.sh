#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, when any is missing.
set -eu

PACKAGES="cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev
          libfreetype-dev libpng-dev fonts-wqy-microhei llvm g++-mingw-w64-x86-64 libsdl2-dev
          clang-14 libclang-rt-14-dev ccache
          dpkg-dev file binutils lintian
          libcli11-dev libfmt-dev python3-jsonschema chromium
          groff-base man-db"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "deps: missing packages:$missing; install them as root (apt-get install$missing)" >&2
    exit 1
fi
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
