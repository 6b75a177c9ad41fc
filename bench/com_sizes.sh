#!/bin/sh
# Sizes of the two DOS programs against the 64 KB a .COM program has: the
# file (loaded after the 256-byte PSP), and the whole image in memory with
# .bss and stack, whose top the link keeps at or below FFF0h.
for name in VSMODEM SVGAPROB; do
  com=build/dos/$name.COM
  if [ ! -f "$com" ]; then
    echo "| $name.COM size | missing ($com not built) | 65,280 bytes |"
    continue
  fi
  size=$(stat -c %s "$com")
  echo "| $name.COM size | $size bytes | 65,280 bytes, the largest .COM file (64 KB less the 256-byte PSP) |"
  top=$(nm "$com.elf" 2>/dev/null | awk '$3 == "__stack_top" { print $1 }')
  if [ -n "$top" ]; then
    echo "| $name.COM in memory (PSP, image, .bss, stack) | $((0x$top)) bytes | 65,520 bytes (FFF0h), the highest stack top the link allows |"
    if [ "$name" = VSMODEM ]; then
      # The launcher's own budget, which leaves room below the link's limit.
      verdict=met
      [ $((0x$top)) -le 61440 ] || verdict=missed
      echo "| VSMODEM.COM in memory against its budget | $((0x$top)) bytes ($verdict) | at most 61,440 bytes |"
    fi
  fi
done
