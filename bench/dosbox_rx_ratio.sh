#!/bin/sh
# Receive rate through the serial driver in DOSBox, as a fraction of what a
# tight polling loop receives over the same null-modem wire at 115200 bps in
# the same time: COMTEST.COM RATE reads the wire for 91 ticks (5 s) with a
# polling loop, then 91 ticks through the driver, while a peer script sends
# a counting pattern faster than the line carries it; a break in the
# pattern means bytes were lost. Run from the repository root after `make host dos`.
# Always exits 0.
cd "$(dirname "$0")/.." || exit 0
TICKS=91
if [ ! -f build/dos/COMTEST.COM ]; then
  echo "| DOSBox receive ratio, driver vs polling loop, 115200 bps | not measured: no build/dos/COMTEST.COM (make dos) | at least 0.98 |"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/dos/COMTEST.COM "$work/"
python3 tests/dos/dosrun --tools build/dos --timeout 60 \
  --serial "nullmodem server:127.0.0.1 port:5000" \
  --peer "python3 $PWD/tests/dos/nullmodem_peer.py flood" \
  "$work" COMTEST.COM RATE $TICKS >"$work/run.txt" 2>&1
report=$(ls "$work"/COMTEST.TXT 2>/dev/null)
value() { awk -v k="$1" '$1 == k { print $2 }' "$report" | tr -d '\r'; }
if [ -z "$report" ] || [ -z "$(value driver-bytes)" ]; then
  echo "| DOSBox receive ratio, driver vs polling loop, 115200 bps | not measured: the run failed ($(tr '\n' ' ' < "$work/run.txt")) | at least 0.98 |"
  exit 0
fi
awk -v poll="$(value poll-bytes)" -v pbreaks="$(value poll-breaks)" \
    -v drv="$(value driver-bytes)" -v dbreaks="$(value driver-breaks)" -v ticks=$TICKS 'BEGIN {
  seconds = ticks / 18.2065
  ratio = poll > 0 ? drv / poll : 0
  verdict = ratio >= 0.98 && dbreaks == 0 ? "met" : "missed"
  printf "| DOSBox receive ratio, driver vs polling loop, 115200 bps | %.3f (%s): %d vs %d bytes in %d ticks, %.0f vs %.0f bytes/s, breaks in the pattern (lost bytes): %d through the driver, %d by the loop | at least 0.98 with no byte lost |\n",
    ratio, verdict, drv, poll, ticks, drv / seconds, poll / seconds, dbreaks, pbreaks
}'
exit 0
