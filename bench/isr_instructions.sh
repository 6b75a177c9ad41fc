#!/bin/sh
# Real-mode instructions the serial interrupt routine executes, from its
# entry stub to its IRET, per received byte and per transmit-empty
# interrupt: the linked routine of the DOS build, emulated (python3-unicorn).
# The launcher's own binary is measured; the driver's DOS test program, which
# links the same objects, only where the launcher is built without it.
# Run from the repository root after `make host dos`. Always exits 0.
cd "$(dirname "$0")/.." || exit 0
out=build/dos
bin=""
for name in VSMODEM COMTEST; do
  if [ -f "$out/$name.COM.elf" ] && nm "$out/$name.COM.elf" 2>/dev/null | grep -q ' irq_stub$'; then
    bin="$out/$name.COM"
    break
  fi
done
if [ -z "$bin" ]; then
  echo "| com_isr instructions per received byte | not measured: no DOS build with the driver (make dos) | at most 60 |"
  exit 0
fi
# The stub leaves ES and the direction flag as it found them: the routine
# must contain no string instruction and no ES access.
range=$(nm -C "$bin.elf" | awk '$3 == "com_isr()" { print $1 }')
size=$(nm -C -S "$bin.elf" | awk '$4 == "com_isr()" { print $2 }')
if [ -n "$range" ] && [ -n "$size" ]; then
  start=$((0x$range)); stop=$((0x$range + 0x$size))
  bad=$(objdump -d -Maddr16,data16 --no-show-raw-insn --start-address=$start --stop-address=$stop "$bin.elf" |
        grep -cE '%es:|%es$|\b(rep|stos|lods|scas|cmps)|movs[bwl]? +%ds')
  echo "| com_isr string or ES instructions | $bad | 0: the entry stub loads neither ES nor the direction flag |"
fi
/usr/bin/python3 bench/isr_emulate.py "$bin.elf" "$bin" ||
  echo "| com_isr instructions per received byte | not measured: the emulation failed | at most 60 |"
exit 0
