#!/usr/bin/env bash
# Installs what the program needs, builds Kelb and starts kelb881 in the current folder, where
# Kelb.cfg, Kelb.ROM and Kelb.PRA live. Arguments are passed on to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/setup.sh"
kelb_install_packages $kelb_run_packages

# A build folder of its own, so that this and the test command never reconfigure each other's.
# What the build says goes to a log there, shown only when the build fails: the terminal then
# shows the program alone.
build="$here/build-run"
log="$build/build.log"
mkdir -p "$build"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELB_TESTS=OFF -DKELB_BENCHMARK=OFF &&
       cmake --build "$build" -j "$(kelb_jobs)" --target kelb881; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed; its log is $log" >&2
  exit 1
fi
exec "$build/kelb881" "$@"
