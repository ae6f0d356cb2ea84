#!/usr/bin/env bash
# The fuzz run's time setting: a whole number of seconds from 1 to 60 is taken, anything else is
# refused with status 2 and a message naming the setting, before anything is installed or built.
set -u
source_dir="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$source_dir/scripts/setup.sh"

# The value, and the seconds taken ("" for refused).
cases=(
  "|30" "1|1" "30|30" "60|60" "08|8" "0060|60"
  "0|" "00|" "61|" "100|" "-5|" "abc|" "1.5|" " 5|" "5 |" "1e1|" "+5|" "0x10|" "99999999999999999999|"
)
for entry in "${cases[@]}"; do
  value="${entry%%|*}" expected="${entry#*|}"
  err="$(mktemp)"
  got="$(KELB_FUZZ_SECONDS="$value" kelb_fuzz_seconds 2>"$err")"
  status=$?
  if [ -n "$expected" ]; then
    [ "$status" -eq 0 ] && [ "$got" = "$expected" ] && [ ! -s "$err" ] ||
      fail "\"$value\": status $status, seconds \"$got\", expected $expected"
  else
    [ "$status" -eq 2 ] && [ -z "$got" ] && grep -q 'KELB_FUZZ_SECONDS .*1 to 60' "$err" ||
      fail "\"$value\": status $status, seconds \"$got\", message \"$(cat "$err")\""
  fi
  rm -f "$err"
done

# The scripts themselves stop first: in a copy of the scripts alone nothing is built or made.
for script in fuzz.sh test.sh; do
  copy="$(mktemp -d)"
  mkdir "$copy/scripts"
  cp "$source_dir/scripts/"*.sh "$copy/scripts/"
  KELB_FUZZ_SECONDS=0 bash "$copy/scripts/$script" >"$copy/out" 2>"$copy/err" </dev/null
  status=$?
  made="$(cd "$copy" && ls -A | tr '\n' ' ')"
  [ "$status" -eq 2 ] && [ "$made" = "err out scripts " ] && [ ! -s "$copy/out" ] &&
    grep -q 'KELB_FUZZ_SECONDS' "$copy/err" || fail "$script with 0: status $status, made: $made"
  rm -rf "$copy"
done

[ "$failures" -eq 0 ] && echo "all cases passed"
[ "$failures" -eq 0 ]
