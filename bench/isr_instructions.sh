#!/bin/sh
# Real-mode instructions the serial interrupt routine executes, from its
# entry stub to its IRET: per received byte (on IRQ 4 and on IRQ 7, and on
# an IRQ shared with another handler, the chained path), per transmit-empty
# interrupt, with the loop's bound reached, and for a spurious IRQ 7; and the
# watchdog's cost per main-line call of ticks_now. The linked routine of the
# DOS build, emulated
# (python3-unicorn); the link itself checks that the routine keeps the
# entry stub's rules (mk/isr_check.sh).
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
/usr/bin/python3 bench/isr_emulate.py "$bin.elf" "$bin" ||
  echo "| com_isr instructions per received byte | not measured: the emulation failed | at most 60 |"
exit 0
