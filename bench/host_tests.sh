#!/bin/sh
# Wall time of the host test suite: every GoogleTest case that ctest knows,
# run as make test runs them, on two cores. The DOSBox runs and the fuzz
# targets are left out: they are not host unit tests.
cd build/host || exit 1
pattern=$(ctest --show-only=json-v1 | python3 -c '
import json, re, sys
tests = json.load(sys.stdin)["tests"]
names = [t["name"] for t in tests if any(a.startswith("--gtest_filter") for a in t.get("command", []))]
print("^(" + "|".join(re.escape(n) for n in names) + ")$" if names else "")
')
[ -n "$pattern" ] || { echo "| host test suite | no GoogleTest cases found | - |"; exit 0; }
log=$(mktemp)
start=$(date +%s.%N)
ctest -j 2 -R "$pattern" >"$log" 2>&1
status=$?
end=$(date +%s.%N)
summary=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
count=$(echo "$summary" | sed -n 's/.* out of \([0-9]*\).*/\1/p')
rm -f "$log"
seconds=$(echo "$start $end" | awk '{ printf "%.1f", $2 - $1 }')
result="all passed"
[ "$status" -eq 0 ] || result="not all passed: $summary"
echo "| host test suite time | $seconds s | ${count:-?} GoogleTest cases, ctest -j 2 (DOSBox and fuzz runs left out); $result |"
