#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded time on its saved
# corpus (tests/fuzz/corpus/<target>); a crash, a failed check, a leak or a hang fails the run.
# KELB_FUZZ_SECONDS sets the time for each target (a whole number from 1 to 60, default 30).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/setup.sh"
seconds="$(kelb_fuzz_seconds)" || exit 2
kelb_install_packages $kelb_packages $kelb_fuzz_packages
jobs="$(kelb_jobs)"

build="$here/build-fuzz"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELB_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$jobs"

targets=(config monitor_command rom)
failed=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder: the saved corpus is only read.
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/$target-")
  # The loader's inputs must reach past 128 KB to try the image itself and a longer file.
  [ "$target" = rom ] && options+=(-max_len=131080)
  # libFuzzer's progress goes to a log of the target's own; the whole log is shown only when
  # the target failed.
  log="$build/$target.log"
  start="$(date +%s)"
  status=0
  "$build/tests/fuzz/${target}_fuzz" "${options[@]}" "$scratch" "$here/tests/fuzz/corpus/$target" >"$log" 2>&1 ||
    status=$?
  elapsed=$(( $(date +%s) - start ))
  rm -rf "$scratch"
  trap - EXIT
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  findings="$(grep -c 'Test unit written to' "$log" || true)"
  summary="fuzz $target: ${runs:-?} runs in $elapsed s, findings: $findings"
  if [ "$status" -eq 0 ]; then
    echo "$summary"
  else
    cat "$log"
    echo "$summary; libFuzzer's exit status $status (the log above: $log)"
    failed=$((failed + 1))
  fi
done
echo "fuzz targets: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
