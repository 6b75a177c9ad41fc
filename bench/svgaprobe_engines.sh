#!/bin/sh
# svgaprobe on both emulators: the wall time of a whole run on each machine
# (the report and the graphics phase, keys read from a file, as the tests run
# it through tests/dos/svgaprobe/run_dosbox.sh), and the time of one
# display-start call (VBE function 07h) as VBESTEPS (bench/vbesteps.cpp)
# measures it, with the number of those calls that came back during a
# vertical retrace, and the length of a frame.
set -e
dos=build/bench/svgaprobe-dos
make -s -f tests/dos/svgaprobe/tools.mk DOS_OUT=$dos $dos/SVGAPROB.COM $dos/VBESTEPS.COM >&2
TICK_MS=54.925  # one BIOS timer tick

name() { case $1 in dosbox) echo "DOSBox 0.74" ;; dosbox-x) echo "DOSBox-X" ;; esac; }

for engine in dosbox dosbox-x; do
  for machine in svga_s3 vesa_nolfb vesa_oldvbe svga_et4000; do
    work=build/bench/svgaprobe-$engine/$machine
    rm -rf "$work"
    start=$(date +%s.%N)
    ENGINE=$engine sh tests/dos/svgaprobe/run_dosbox.sh $machine $dos/SVGAPROB.COM "$work" >&2
    end=$(date +%s.%N)
    lines=$(wc -l < "$work/REPORT.TXT")
    status=$(tr -dc '01' < "$work/STATUS.TXT")
    awk -v s="$start" -v e="$end" -v what="svgaprobe run, $machine, $(name $engine)" -v lines="$lines" \
        -v status="$status" 'BEGIN { printf "| %s | %.1f s | report of %d lines, exit status %s; the emulator'"'"'s start included |\n", what, e - s, lines, status }'
  done
done

for engine in dosbox dosbox-x; do
  for machine in svga_s3 vesa_oldvbe; do
    work=build/bench/vbesteps-$engine/$machine
    rm -rf "$work"
    mkdir -p "$work"
    cp $dos/VBESTEPS.COM "$work/"
    ENGINE=$engine sh tests/dos/svgaprobe/run_dosbox.sh $machine $dos/SVGAPROB.COM "$work" VBESTEPS >&2
    tr -d '\r' < "$work/VBESTEPS.TXT" | awk -v what="VBE function 07h set, $machine, $(name $engine)" -v tick=$TICK_MS '
      { count[$1] = $2; value[$1] = $3 }
      END {
        if (value["start"] > 0) time = sprintf("%.2f ms a call", value["start"] * tick / count["start"])
        else time = sprintf("under %.3f ms a call", tick / count["start"])
        printf "| %s | %s | %d calls in %d ticks; %d of them came back during a vertical retrace;", \
          what, time, count["start"], value["start"], value["retrace"]
        printf " a frame is %.1f ms; function 05h: %d calls in %d ticks |\n", \
          value["frame"] * tick / count["frame"], count["bank"], value["bank"]
      }'
  done
done
