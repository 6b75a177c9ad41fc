"""Count the real-mode instructions of the linked serial interrupt routine.

    isr_emulate.py ELF COM

Runs the .COM file (its ELF image gives the symbols) in an emulated 386 in
real mode (tests/dos/stub_emulation.py: the port opened by com_open, then an
IRQ raised as the 8259 and the CPU raise it) and counts the program's
instructions from the stub's first one to its IRET. Cases: one received
byte on IRQ 4 and on IRQ 7 and one transmit-empty interrupt with a byte
waiting in the transmit ring; one received byte with the 16550A's FIFO on
(IIR C4h, then C1h); a device whose IIR never reads "nothing pending" (the
loop's bound reached); a spurious IRQ 7 (the UART reports nothing); and
one received byte on an IRQ another program's handler uses too (the
chained path: the stub calls that handler, here one that masks the IRQ and
ends the interrupt as the AT BIOS's default does, whose own instructions
are not counted, then unmasks the IRQ again and sends its specific EOI).
Then the watchdog, which every reading of the clock runs (ticks_now from
its entry to its return): a call between its looks, a look that finds
nothing due, and a look that serves a received byte. Prints one markdown
row for each, and a row of checks (the byte stored or sent once, the
8259's commands, its in-service register as before the IRQ and its mask as
the open left it, every register of the interrupted program back;
tests/dos/test_irq_stub.py checks the paths one by one). Exits 0 even when
a target is missed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos"))
try:
    import stub_emulation as emu
except ImportError:
    print("| com_isr instructions per received byte | not measured: python3-unicorn is missing | at most 60 |")
    sys.exit(0)

TARGET_PER_BYTE = 60
PASS_LIMIT = 256  # ISR_PASS_LIMIT in serial/serial.h
RECEIVING = ("receive", "irq7", "chained", "fifo")
NON_SPECIFIC, SPECIFIC_IRQ4, SPECIFIC_IRQ7 = 0x20, 0x64, 0x67


def interrupt(program, case, problems):
    """Instructions of one interrupt of `case`; what went wrong is added to `problems`."""
    irq, channel = (7, 4) if case in ("irq7", "spurious") else (4, 1)
    pc = emu.Pc(program, mask=0xA8 if case == "chained" else 0xB8, found_handler=emu.MASKING_HANDLER)
    if case == "chained":
        pc.set_vector(8 + irq, emu.FOUND_SEG, emu.FOUND_OFF)
    uart_fifo = case == "fifo"
    if not pc.open(channel, fifo=uart_fifo):
        problems.append(f"{case}: com_open failed")
        return 0
    if uart_fifo and not pc.uart.fifo_on():
        problems.append("fifo: the 16550A's FIFO switched off at open")
    open_mask = pc.mask
    pc.uart.rx = case in RECEIVING
    if case == "transmit":
        pc.call("com_putc(short)", ord("w"))  # to the idle transmitter
        pc.call("com_putc(short)", ord("x"))  # into the ring
        pc.uart.thre = True                   # "w" has gone out
    pc.uart.stuck = case == "stuck"
    r = pc.irq(irq, spurious=case == "spurious")
    if not r.returned:
        problems.append(f"{case}: did not return to the interrupted program")
    if r.registers != emu.interrupted_registers() or r.flags != emu.INTERRUPTED_FLAGS:
        problems.append(f"{case}: registers, FLAGS or SS:ESP changed")
    if r.in_service_after != 0:
        problems.append(f"{case}: the 8259's in-service register left at {r.in_service_after:02X}h")
    if pc.mask != open_mask:
        problems.append(f"{case}: the 8259's mask left at {pc.mask:02X}h, not {open_mask:02X}h")
    eois = ([(0x20, SPECIFIC_IRQ7)] if irq == 7 else [(0x20, SPECIFIC_IRQ4)] if case == "chained"
            else [(0x20, NON_SPECIFIC)])
    if r.commands != eois or r.found_commands != ([(0x20, NON_SPECIFIC)] if case == "chained" else []):
        problems.append(f"{case}: 8259 commands {r.commands}, the found handler's {r.found_commands}")
    if case == "spurious" and r.iir_reads != 1:
        problems.append("spurious IRQ 7: more than one IIR read")
    if case == "stuck" and r.iir_reads != PASS_LIMIT:
        problems.append(f"stuck IIR: {r.iir_reads} passes, not {PASS_LIMIT}")
    if case in RECEIVING and pc.received() != [emu.RECEIVED]:
        problems.append(f"{case}: received byte not stored once")
    if case == "transmit" and r.sent != [ord("x")]:
        problems.append("ring byte not sent once")
    return r.instructions


def main():
    program = emu.Program(sys.argv[1], sys.argv[2])
    name = program.name
    problems = []
    counts = {case: interrupt(program, case, problems)
              for case in ("receive", "irq7", "transmit", "stuck", "spurious", "chained", "fifo")}
    watchdog = {}
    # A rescue reads LSR once more after serving: a transmit-empty source
    # the UART never raised is sent on there.
    expected = {"closed": (0, 0), "between": (0, 0), "look": (1, 0), "rescue": (2, 1)}
    for case, reads in expected.items():
        watchdog[case], result, lsr, rbr = emu.watchdog_call(program, case)
        if result != 1000:
            problems.append(f"watchdog {case}: ticks_now returned {result}")
        if (lsr, rbr) != reads:
            problems.append(f"watchdog {case}: {lsr} LSR and {rbr} RBR reads")
    for case, label in (("receive", "IRQ 4"), ("irq7", "IRQ 7")):
        rx = counts[case]
        verdict = "met" if rx <= TARGET_PER_BYTE else "missed"
        print(f"| com_isr instructions per received byte on {label}, entry to IRET | {rx} ({verdict}) |"
              f" at most {TARGET_PER_BYTE}; {name} emulated with python3-unicorn |")
    print(f"| com_isr instructions per received byte with the 16550A's FIFO on, entry to IRET | {counts['fifo']} |"
          f" IIR C4h, then C1h: the FIFO costs the routine nothing (one byte an interrupt, trigger level 1);"
          f" {name} |")
    print(f"| com_isr instructions per transmit-empty interrupt, entry to IRET | {counts['transmit']} |"
          f" one byte from the transmit ring; {name} |")
    print(f"| com_isr instructions per received byte on a shared IRQ, entry to IRET | {counts['chained']} |"
          f" the chained path: the byte served, the handler found at open called (one that masks the IRQ"
          f" and ends the interrupt, as the AT BIOS's default does: its 8 instructions not counted),"
          f" the IRQ unmasked again and its specific EOI; {name} |")
    print(f"| com_isr instructions when IIR never reads nothing pending, entry to IRET | {counts['stuck']} |"
          f" the loop's bound of {PASS_LIMIT} passes reached, one EOI; IIR stuck at {emu.STUCK_IIR:02X}h; {name} |")
    print(f"| com_isr instructions for a spurious IRQ 7, entry to IRET | {counts['spurious']} |"
          f" IIR read once, a specific EOI of IRQ 7, which ends no other interrupt; {name} |")
    print(f"| watchdog instructions per main-line call (ticks_now, entry to return) | {watchdog['between']} |"
          f" with the port open, between its looks ({watchdog['closed']} with no port open, the clock alone"
          f" and the watchdog's first test); a look every 2 ticks with nothing due {watchdog['look']},"
          f" one that serves a received byte {watchdog['rescue']}; {name} |")
    print(f"| com_isr emulated effects | {'as expected' if not problems else '; '.join(problems)} |"
          f" byte stored or sent once, the 8259's commands, in-service register as before and mask as"
          f" the open left it, interrupted registers, FLAGS and SS:ESP back |")


if __name__ == "__main__":
    main()
