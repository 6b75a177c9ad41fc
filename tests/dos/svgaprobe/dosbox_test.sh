#!/bin/sh
# svgaprobe in DOSBox on one emulated machine, checked line by line against
# the host simulation of the same adapter.
#
#   dosbox_test.sh MACHINE DOS_DIR HOST_SVGAPROBE WORK_DIR [COMPARE_TOOL]
#
# DOS_DIR holds SVGAPROB.COM and VBEDUMP.COM. In one DOSBox run VBEDUMP
# writes what the adapter reports (VBE.BIN) and the mode 101h screen
# (PATTERN.BIN), then SVGAPROB runs with its keys from a file and its report
# captured. The report is a DOS text file (CR LF ends every line), and the
# host svgaprobe, given the dump, must print the same bytes and end with the
# same status. With COMPARE_TOOL, the host's picture of the
# mode 101h screen must equal the dumped one pixel for pixel.
set -e
machine=$1
dos=$2
host=$3
work=$4
compare=$5
here=$(dirname "$0")

rm -rf "$work"
mkdir -p "$work"
cp "$dos/VBEDUMP.COM" "$work/"
"$here/run_dosbox.sh" "$machine" "$dos/SVGAPROB.COM" "$work" \
  "VBEDUMP
SVGAPROB < KEYS.TXT > REPORT.TXT"

fail() {
  echo "FAIL ($machine): $*" >&2
  exit 1
}
[ -f "$work/VBE.BIN" ] || fail "VBEDUMP wrote nothing (see $work/dosbox.log)"
[ -f "$work/REPORT.TXT" ] || fail "no report (see $work/dosbox.log)"
dos_status=$(tr -dc '01' < "$work/STATUS.TXT")

mkdir -p "$work/host"
set +e
"$host" --adapter-dump "$work/VBE.BIN" --fast --pictures "$work/host" \
  < "$work/KEYS.TXT" > "$work/EXPECTED.TXT" 2> "$work/host.log"
host_status=$?
set -e

diff -u "$work/EXPECTED.TXT" "$work/REPORT.TXT" > "$work/report.diff" || {
  cat "$work/report.diff" | head -40 >&2
  fail "the report differs from the host simulation's"
}
cmp "$work/EXPECTED.TXT" "$work/REPORT.TXT" || fail "the report's bytes differ from the host simulation's"
# Every line ends in CR LF, and no CR stands anywhere else.
bare=$(awk '!/\r$/ || /\r./ { n++ } END { print n + 0 }' "$work/REPORT.TXT")
[ "$bare" = 0 ] || fail "$bare lines of the report do not end in CR LF"
[ "$dos_status" = "$host_status" ] || fail "exit status $dos_status in DOSBox, $host_status on the host"

# What every machine of this kind must show, whatever its modes.
case $machine in
  svga_et4000)
    printf 'Function 00h - Return Super VGA information:\r\n\r\nFunction  0h failed!!\r\n' | cmp -s - "$work/REPORT.TXT" \
      || fail "expected only the failure of function 00h"
    [ "$dos_status" = 1 ] || fail "expected exit status 1"
    ;;
  *)
    tail -n 1 "$work/REPORT.TXT" | tr -d '\r' | grep -qx 'Back in text mode' || fail "the run did not end in text mode"
    [ "$dos_status" = 0 ] || fail "expected exit status 0"
    modes=$(grep -c '^Mode number:' "$work/REPORT.TXT")
    [ "$modes" -gt 0 ] || fail "no mode reported"
    ;;
esac
case $machine in
  vesa_oldvbe) tr -d '\r' < "$work/REPORT.TXT" | grep -qx 'VBE Version:  1.2' || fail "expected VBE 1.2" ;;
  svga_s3|vesa_nolfb) tr -d '\r' < "$work/REPORT.TXT" | grep -qx 'VBE Version:  2.0' || fail "expected VBE 2.0" ;;
esac
echo "$machine: report of $(wc -l < "$work/REPORT.TXT") lines, each ending in CR LF, matches, exit status $dos_status"

if [ -n "$compare" ]; then
  [ -f "$work/PATTERN.BIN" ] || fail "no pattern dump"
  first=$(ls "$work/host" | grep -- '-screen.png$' | sort -t- -k2 -n | head -n 1)
  [ -n "$first" ] || fail "the host wrote no picture"
  "$compare" "$work/host/$first" "$work/PATTERN.BIN" 640 480 "$work/difference.png" \
    || fail "the mode 101h screen differs from the host's picture (see $work/difference.png)"
fi
