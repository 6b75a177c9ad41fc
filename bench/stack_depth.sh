#!/bin/sh
# The launcher's deepest stack use from its call graph (bench/stack_depth.py):
# the DOS objects built once more, in build/bench/stack, with
# -fcallgraph-info=su (the programs' own build keeps its flags), then the
# deepest path from main over every direct call and every call through the
# tables of function pointers, and from the interrupt bodies, which run on
# their stubs' own stacks.
#
# STACK_ALLOWANCE (default 512 bytes) is what others put on the main stack
# below our deepest frame, none of which the call graph sees:
# - a BIOS call (INT 10h, 16h) runs on the caller's stack: the INT's 6 bytes
#   and the BIOS's saved registers and locals; video BIOSes push every
#   register, and their mode set and font paths call nested routines of
#   their own (up to about 256 bytes on the worst of them);
# - a hardware interrupt on top of that: the timer's and keyboard's BIOS
#   handlers run on the interrupted stack, enable interrupts again (so the
#   other one, and our own serial stub's 20 bytes, can nest in them), and
#   call INT 1Ch, INT 15h and the TSRs chained there, each pushing its own
#   registers; DOS's STACKS= switch, which gives each such interrupt a
#   128-byte frame of its own, may be off (STACKS=0,0): about 256 bytes;
# - DOS itself switches to its own stacks, but a TSR that hooks INT 21h runs
#   before it on ours, as DOS's INT 23h and INT 24h calls do (their stubs
#   move to stacks of their own after the 6-byte INT frame).
# Run from the repository root; prints markdown rows
# | figure | value | measured against |.
out=build/bench/stack
if ! make --no-print-directory DOS_OUT=$out DOS_BENCH_CXXFLAGS=-fcallgraph-info=su \
     $out/VSMODEM.COM >"$out.log" 2>&1; then
  echo "| launcher main stack, deepest path | not measured: the call graph build failed (see $out.log) | - |"
  exit 0
fi
# The build is the program's own: the same bytes, only with the graph written beside.
if [ -f build/dos/VSMODEM.COM ] && ! cmp -s $out/VSMODEM.COM build/dos/VSMODEM.COM; then
  echo "| launcher main stack, deepest path | note: build/dos/VSMODEM.COM differs from the call graph build (stale? make dos) | - |"
fi
python3 bench/stack_depth.py $out/obj $out/VSMODEM.COM.elf
