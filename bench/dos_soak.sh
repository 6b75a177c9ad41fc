#!/bin/sh
# Soak of the emulator tests: ROUNDS rounds (default 20) of every DOSBox 0.74
# and DOSBox-X test (ctest -L 'dosbox074|dosboxx') at -j twice the cores, with
# as many busy loops beside them as there are cores. Prints a row per round
# with its failures and its retries (runs made again after DOSBox-X crashed,
# which dostest and run_dosbox.sh name in the tests' output), then the totals.
# Both must be 0: a failure or a retry in any round is a fault to find.
#
#   ROUNDS=N sh bench/dos_soak.sh     (from the repository root, after make host dos dist)
ROUNDS=${ROUNDS:-20}
cores=$(nproc)
jobs=$((2 * cores))
logs=build/bench/soak
mkdir -p "$logs"
[ -d build/host ] || { echo "| DOS test soak | not run: no build/host | - |"; exit 0; }

# The load: one busy loop a core, ended (by their ids) when the soak ends.
loops=""
stop_load() {
  for pid in $loops; do kill "$pid" 2>/dev/null; done
}
trap stop_load EXIT
trap 'exit 1' INT TERM
for _ in $(seq "$cores"); do
  sh -c 'while :; do :; done' &
  loops="$loops $!"
done

failures=0
retries=0
start=$(date +%s)
round=1
while [ "$round" -le "$ROUNDS" ]; do
  log=$logs/round$round.log
  round_start=$(date +%s)
  ctest --test-dir build/host -L 'dosbox074|dosboxx' -j "$jobs" -V >"$log" 2>&1
  failed=$(grep -E '^[[:space:]]*[0-9]+ - .* \((Failed|Timeout|Not Run|SEGFAULT|Exception)' "$log" |
           sed 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/' | tr '\n' ' ')
  f=$(echo "$failed" | wc -w)
  r=$(grep -c 'dosbox-x crashed' "$log")
  failures=$((failures + f))
  retries=$((retries + r))
  echo "| soak round $round | $f failures, $r retries | ${failed:-none failed}; $(($(date +%s) - round_start)) s |"
  round=$((round + 1))
done
minutes=$(( ($(date +%s) - start + 30) / 60 ))
echo "| DOS test soak | $failures failures, $retries retries in $ROUNDS rounds | ctest -L 'dosbox074|dosboxx' -j $jobs beside $cores busy loops, $minutes min; logs in $logs |"
