#!/bin/sh
# Inputs a second of each fuzz target of the file readers: one target at a
# time, from its seeds in a fresh corpus, for FUZZ_BENCH_SECONDS (30 by
# default), against the rate at which ten million inputs take an hour.
# Builds the targets in build/fuzz as tests/fuzz/run.sh does (clang and
# libFuzzer; make test and make bench install them).
seconds=${FUZZ_BENCH_SECONDS:-30}
out=$(pwd)/build/fuzz  # absolute: the targets change into a folder of their own
if ! { cmake -S tests/fuzz -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug &&
       cmake --build "$out" -j 2; } >/dev/null 2>&1; then
  echo "| fuzz targets | not built (clang++ with libFuzzer needed) | 2,778 inputs a second |"
  exit 0
fi
. tests/fuzz/max_len.sh
for program in "$out"/fuzz_*; do
  [ -x "$program" ] || continue
  t=${program##*/fuzz_}
  corpus=$(mktemp -d)
  seeds=""
  [ -d "tests/fuzz/seeds/$t" ] && seeds="tests/fuzz/seeds/$t"
  if ! "$program" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$t")" -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$out/$t-" "$corpus" $seeds >"$corpus/log" 2>&1; then
    echo "| fuzz_$t inputs a second | no figure: the run found a fault (input in $out/$t-*) | 2,778 inputs a second |"
    rm -rf "$corpus"
    continue
  fi
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$corpus/log")
  rm -rf "$corpus"
  rate=$((inputs / seconds))
  minutes=$((10000000 / (rate > 0 ? rate : 1) / 60))
  echo "| fuzz_$t inputs a second | $rate ($minutes min for ten million) | 2,778 inputs a second: ten million in an hour |"
done
exit 0
