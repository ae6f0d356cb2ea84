#!/usr/bin/env bash
# Installs what is needed, builds all three programs with their tests, runs every test, then
# builds and runs the tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/setup.sh"
kelb_fuzz_seconds >/dev/null || exit 2  # the fuzz run's setting, checked before anything is built
kelb_install_packages $kelb_packages
jobs="$(kelb_jobs)"

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$here/build" -j "$jobs"
ctest --test-dir "$here/build" -j "$jobs" --output-on-failure

# Light optimisation keeps the instrumented build quick to compile and the tests quick to run.
# This pass also runs without the host fast paths, so that their portable twins are tested too.
cmake -S "$here" -B "$here/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DKELB_SANITIZE=ON -DKELB_BENCHMARK=OFF -DKELB_HOST_FAST_PATHS=OFF
cmake --build "$here/build-sanitize" -j "$jobs"
ctest --test-dir "$here/build-sanitize" -j "$jobs" --output-on-failure

# The parsers of the user's files and command lines under libFuzzer, for a bounded time each.
bash "$here/scripts/fuzz.sh"
