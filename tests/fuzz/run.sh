#!/bin/sh
# Build the fuzz targets (clang, libFuzzer, address and undefined-behaviour
# sanitizers) in build/fuzz (or $FUZZ_OUT) and run them side by side for a
# while, each from its corpus there and its seeds in tests/fuzz/seeds/<target>.
# A fault leaves its input in that folder and makes the script fail.
# Usage: tests/fuzz/run.sh SECONDS [TARGET...]   (default: every target)
set -e
seconds=${1:-10}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_OUT:-$root/build/fuzz}
out=$(mkdir -p "$out" && cd "$out" && pwd)  # the targets change into a folder of their own
cmake -S "$root/tests/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null
targets=${*:-$(cd "$out" && ls fuzz_* | sed 's/^fuzz_//')}
. "$root/tests/fuzz/max_len.sh"
for t in $targets; do
  mkdir -p "$out/corpus/$t"
  seeds=""
  [ -d "$root/tests/fuzz/seeds/$t" ] && seeds="$root/tests/fuzz/seeds/$t"
  rm -f "$out/$t.status"
  { "$out/fuzz_$t" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$t")" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$out/$t-" "$out/corpus/$t" $seeds >"$out/$t.log" 2>&1; echo $? >"$out/$t.status"; } &
done
wait
status=0
for t in $targets; do
  if [ "$(cat "$out/$t.status")" = 0 ]; then
    inputs=$(grep -E '^stat::number_of_executed_units' "$out/$t.log" | sed 's/.*: *//')
    echo "fuzz_$t: $inputs inputs in $seconds s ($((inputs / seconds)) a second), no fault"
  else
    tail -n 40 "$out/$t.log"
    status=1
  fi
done
exit $status
