#!/bin/sh
# Seconds from choosing the session to the error box in DOSBox 0.74 for a
# dial nobody answers (NO CARRIER), for a COM channel with no serial port and
# for a UART that raises another IRQ than the one set (bench/session_errors.py). Run from the repository root after `make host
# dos`. Always exits 0.
cd "$(dirname "$0")/.." || exit 0
if [ ! -f build/dos/VSMODEM.COM ] || ! command -v dosbox >/dev/null 2>&1; then
  echo "| Seconds from a failed call to its error box (DOSBox) | not measured: no build/dos/VSMODEM.COM or no dosbox | at most 4 s (NO CARRIER), 0.5 s (no serial port) |"
  exit 0
fi
python3 bench/session_errors.py 2>&1 || true
exit 0
