#!/usr/bin/env bash
# Installs what is needed, builds all three programs with their tests, runs every test, then
# builds and runs the tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and last
# runs the fuzz targets. The last line sums up the stages.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/setup.sh"
kelb_fuzz_seconds >/dev/null || exit 2  # the fuzz run's setting, checked before anything is built

# What each stage said, for the count of what passed in it.
log="$(mktemp)"
passed=""
stage="installing the packages"
say_summary() {
  local status=$?
  rm -f "$log"
  if [ "$status" -eq 0 ]; then
    echo "Kelb tests: all passed: $passed."
  else
    echo "Kelb tests: FAILED at $stage (exit status $status); passed before it: ${passed:-nothing}."
  fi
}
trap say_summary EXIT
add_passed() { passed="${passed:+$passed; }$1"; }

# Runs the tests of a build folder, shows what ctest says, and keeps its count of tests.
run_tests() {
  local folder="$1" name="$2"
  stage="the $name tests"
  ctest --test-dir "$folder" -j "$jobs" --output-on-failure | tee "$log"
  add_passed "$name build, $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log") tests"
}

kelb_install_packages $kelb_packages
jobs="$(kelb_jobs)"

stage="the release build"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$here/build" -j "$jobs"
run_tests "$here/build" release

# Light optimisation keeps the instrumented build quick to compile and the tests quick to run.
# This pass also runs without the host fast paths, so that their portable twins are tested too.
stage="the sanitized build"
cmake -S "$here" -B "$here/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DKELB_SANITIZE=ON -DKELB_BENCHMARK=OFF -DKELB_HOST_FAST_PATHS=OFF
cmake --build "$here/build-sanitize" -j "$jobs"
run_tests "$here/build-sanitize" sanitized

# The parsers of the user's files and command lines under libFuzzer, for a bounded time each.
stage="the fuzz run"
bash "$here/scripts/fuzz.sh" | tee "$log"
add_passed "fuzz run, $(sed -n 's/^fuzz targets: \([0-9]*\) passed.*/\1/p' "$log") targets without findings"
