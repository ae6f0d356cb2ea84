#!/usr/bin/env bash
# Installs what is needed, builds Kelb and starts kelb881 in the current folder, where Kelb.cfg,
# Kelb.ROM and Kelb.PRA live. Arguments are passed on to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/setup.sh"
kelb_install_packages
# A build folder of its own, so that this and the test command never reconfigure each other's.
cmake -S "$here" -B "$here/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELB_TESTS=OFF -DKELB_BENCHMARK=OFF >/dev/null
cmake --build "$here/build-run" -j "$(kelb_jobs)" --target kelb881
exec "$here/build-run/kelb881" "$@"
