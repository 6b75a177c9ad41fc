#!/bin/sh
# The direct link's meeting: seconds from the second side's choice to both
# games started, and how far apart the games started, for two host twins
# and two DOSBox 0.74 machines on the null-modem wire (bench/direct_link.py).
# Run from the repository root after `make host dos`. Always exits 0.
cd "$(dirname "$0")/.." || exit 0
if [ ! -x build/host/vsmodem_script ] || [ ! -f build/dos/VSMODEM.COM ]; then
  echo "| Seconds from the second side's choice of the direct link to both games started | not measured: build/host/vsmodem_script or build/dos/VSMODEM.COM missing | both within 2 s |"
  exit 0
fi
python3 bench/direct_link.py 2>&1 || true
exit 0
