#!/bin/sh
# Seconds from choosing the session to the error box in DOSBox 0.74 for a
# dial nobody answers (NO CARRIER), a COM channel with no serial port, a
# UART with nothing attached and a UART that raises another IRQ than the one
# set, and from the game's end to DTR down at the far side
# (bench/session_errors.py). Run from the repository root after `make host
# dos`. Always exits 0.
cd "$(dirname "$0")/.." || exit 0
if [ ! -f build/dos/VSMODEM.COM ] || ! command -v dosbox >/dev/null 2>&1; then
  echo "| Seconds from a failed call to its error box (DOSBox) | not measured: no build/dos/VSMODEM.COM or no dosbox | at most 4 s (NO CARRIER), 0.5 s (no serial port), 3 s (nothing attached); 2 s (game's end to DTR down) |"
  exit 0
fi
python3 bench/session_errors.py 2>&1 || true
exit 0
