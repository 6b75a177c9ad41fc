#!/bin/sh
# The largest help file that loads in DOSBox with 600 KB of DOS memory free,
# for lines of 20, 50 and 80 characters.
#
# For each width, HLPTEST /F 600 /L loads a file of more lines than the line
# table holds, with the largest free block held down to 600 KB, and writes
# how many lines it stored before memory (or the table) ran out. A file of
# exactly that many lines is the largest that loads. DOSBox runs without the
# key feeder, which would take 18 KB of conventional memory; a 12-byte
# program types the Enter that closes the "Out of memory" box beforehand.
#
# Run from the repository root after `make host dos`. Prints markdown rows
# | figure | value | measured against |; exits 0 whatever the figures are.
here=$(cd "$(dirname "$0")/.." && pwd)
dos=$here/build/dos
runner=$here/tests/dos/svgaprobe/run_dosbox.sh
free_kb=600
against="DOSBox 0.74 (svga_s3), $free_kb KB free, HLPTEST.COM /L"

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$against"; }

if [ ! -f "$dos/HLPTEST.COM" ]; then
  row "help file capacity" "not measured: build/dos/HLPTEST.COM missing (make dos)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for width in 20 50 80; do
  run=$work/w$width
  mkdir -p "$run"
  # ENTER.COM: mov ah,05h; mov cx,1C0Dh; int 16h (Enter into the BIOS
  # keyboard buffer); mov ax,4C00h; int 21h.
  printf '\264\005\271\015\034\315\026\270\000\114\315\041' > "$run/ENTER.COM"
  python3 - "$run/CAP.HLP" "$width" <<'PY'
import sys
path, width = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as f:
    f.write(b"\x0eNumbered lines\r\n")
    for k in range(8300):
        f.write((b"%05d " % k).ljust(width, b"x") + b"\r\n")
PY
  DOSBOX_TIMEOUT=120 "$runner" svga_s3 "$dos/HLPTEST.COM" "$run" \
    "ENTER
HLPTEST /F $free_kb /L CAP.HLP" >/dev/null 2>&1
  report=$(ls "$run"/HLPTEST.TXT "$run"/hlptest.txt 2>/dev/null | head -n 1)
  if [ -z "$report" ]; then
    row "help file capacity, $width-character lines" "not measured: HLPTEST wrote no report"
    continue
  fi
  value() { tr -d '\r' < "$report" | awk -v k="$1" '$1 == k { print $2 }'; }
  lines=$(value lines)
  text=$(value bytes)
  before=$(value free_before)
  after=$(value free_after)
  result=$(value result)
  # The largest file: its marker line and that many text lines, each with CR LF.
  file_bytes=$((17 + lines * (width + 2)))
  if [ "$result" = 1 ]; then
    limit="the line table (8192) is full first"
  else
    limit="memory runs out"
  fi
  note=""
  [ "$before" = $((free_kb * 64)) ] || note=" (free before: $((before * 16)) bytes, not $free_kb KB)"
  [ "$before" = "$after" ] || note="$note (free after: $((after * 16)) bytes)"
  row "largest help file, $width-character lines" \
    "$lines lines, $file_bytes bytes of file ($text bytes stored); $limit$note"
done
exit 0
