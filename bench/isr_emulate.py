"""Count the real-mode instructions of the linked serial interrupt routine.

    isr_emulate.py ELF COM

Loads the .COM file (its ELF image gives the symbols) into an emulated 386
in real mode and runs its serial IRQ entry (irq_stub, which calls com_isr)
from the first instruction to the IRET, as the CPU would enter it, against
a small UART and 8259. Cases: one received byte on IRQ 4 and on IRQ 7 and
one transmit-empty interrupt with a byte waiting in the transmit ring (a
UART that reports one source and then none); one received byte with the
16550A's FIFO on (IIR bits 6-7 set); a device whose IIR never
reads "nothing pending" (the loop's bound reached); a spurious IRQ 7 (the
UART reports nothing); and one received byte on an IRQ another handler
uses too (the chained path: the stub calls that handler, here one that
masks the IRQ and ends the interrupt as the AT BIOS's default does, then
unmasks the IRQ again and sends its specific end of interrupt). Then the watchdog, which every
reading of the clock runs (ticks_now from its entry to its return): a call
between its looks, a look that finds nothing due, and a look that serves a
received byte. Prints one markdown row for each, and a row of checks (ring
and counts updated, the EOIs, every register of the interrupted program
back). Exits 0 even when a target is missed.
"""
import subprocess
import sys

try:
    from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INSN
    from unicorn import x86_const as X
except ImportError:
    print("| com_isr instructions per received byte | not measured: python3-unicorn is missing | at most 60 |")
    sys.exit(0)

SEG = 0x1000            # where the program is loaded
OTHER_SS = 0x3000       # the interrupted program's stack, somewhere else
OTHER_ESP = 0x5A5AFF00  # with a dirty upper half, as DOS or the BIOS may leave it
RETURN_SEG, RETURN_OFF = 0x4000, 0x0100  # where the IRET goes: the emulation stops there
COM1 = 0x3F8
TARGET_PER_BYTE = 60
EOI, EOI_IRQ7 = 0x20, 0x67  # non-specific; specific for IRQ 7
FOUND_SEG, FOUND_OFF = 0x4000, 0x0200  # the handler found at open, for the chained path
# push ax; in al,21h; or al,10h; out 21h,al; mov al,20h; out 20h,al; pop ax; iret
FOUND_HANDLER = b"\x50\xe4\x21\x0c\x10\xe6\x21\xb0\x20\xe6\x20\x58\xcf"
FOUND_INSTRUCTIONS = 8
MASK_OPEN = 0xAC  # the 8259's mask with the session open: IRQ 4 unmasked
CALL_RETURN = 0x0080  # where ticks_now returns to: the program segment prefix's command tail
PASS_LIMIT = 256  # ISR_PASS_LIMIT in serial/serial.h
STUCK_IIR = 0x04  # a device that is not a UART, reading "received data" for ever


def symbols(elf):
    out = subprocess.run(["nm", "-C", elf], capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def run(image, sym, case):
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x110000)
    uc.mem_write(SEG * 16 + 0x100, image)
    base = SEG * 16

    def poke16(name, value, index=0):
        uc.mem_write(base + sym[name] + 2 * index, value.to_bytes(2, "little"))

    def peek16(name):
        return int.from_bytes(uc.mem_read(base + sym[name], 2), "little")

    # The driver as com_open leaves it; bss is zero as at program start.
    poke16("active_channel", 1)
    poke16("com_base", COM1)
    poke16("com_isr_base", COM1)
    poke16("tx_idle", 0)
    # irq_entry fills in the stub's SS, its body, the EOI and the handler found.
    uc.mem_write(base + sym["irq_stack_pointer"] + 4, SEG.to_bytes(2, "little"))
    uc.mem_write(base + sym["irq_body"], sym["com_isr()"].to_bytes(4, "little"))
    irq = 7 if case in ("spurious", "irq7") else 4
    uc.mem_write(base + sym["irq_eoi"], bytes([EOI_IRQ7 if irq == 7 else EOI]))
    uc.mem_write(base + sym["irq_unmask"], bytes([~(1 << irq) & 0xFF]))
    uc.mem_write(base + sym["irq_own_eoi"], bytes([0x60 | irq]))
    uc.mem_write(base + sym["irq_chain"], FOUND_OFF.to_bytes(2, "little") + FOUND_SEG.to_bytes(2, "little"))
    uc.mem_write(FOUND_SEG * 16 + FOUND_OFF, FOUND_HANDLER)
    if case == "chained":
        uc.mem_write(base + sym["com_isr_chain"], b"\x01")
    if case == "transmit":
        poke16("tx_count", 1)
        uc.mem_write(base + sym["com_rings"] + 4096, b"x")
    uc.mem_write(RETURN_SEG * 16 + RETURN_OFF, b"\xf4")  # hlt, never reached

    # The interrupted program: every register set to something recognisable.
    regs = {X.UC_X86_REG_EAX: 0x11112222, X.UC_X86_REG_EBX: 0x33334444, X.UC_X86_REG_ECX: 0x55556666,
            X.UC_X86_REG_EDX: 0x77778888, X.UC_X86_REG_ESI: 0x9999AAAA, X.UC_X86_REG_EDI: 0xBBBBCCCC,
            X.UC_X86_REG_EBP: 0xDDDDEEEE, X.UC_X86_REG_DS: 0x5000, X.UC_X86_REG_ES: 0x6000,
            X.UC_X86_REG_FS: 0x7000, X.UC_X86_REG_GS: 0x8000}
    for r, v in regs.items():
        uc.reg_write(r, v)
    uc.reg_write(X.UC_X86_REG_SS, OTHER_SS)
    # What the CPU pushes on the interrupt: FLAGS, CS, IP.
    sp = OTHER_ESP & 0xFFFF
    for word in (0x0202, RETURN_SEG, RETURN_OFF):
        sp -= 2
        uc.mem_write(OTHER_SS * 16 + sp, word.to_bytes(2, "little"))
    uc.reg_write(X.UC_X86_REG_ESP, (OTHER_ESP & 0xFFFF0000) | sp)
    uc.reg_write(X.UC_X86_REG_CS, SEG)
    uc.reg_write(X.UC_X86_REG_EFLAGS, 0x0002)  # IF cleared by the interrupt

    first = {"receive": [0x04], "irq7": [0x04], "chained": [0x04], "transmit": [0x02], "stuck": [],
             "spurious": [], "fifo": [0xC4]}[case]
    nothing = 0xC1 if case == "fifo" else 0x01  # IIR with nothing pending (bits 6-7: the FIFO on)
    uart = {"iir": first, "written": [], "eoi": [], "rbr_reads": 0, "iir_reads": 0, "mask": MASK_OPEN}
    count = [0]

    def on_code(uc_, address, size, _):
        count[0] += 1

    def on_in(uc_, port, size, _):
        if port == COM1 + 2:
            uart["iir_reads"] += 1
            if case == "stuck":
                return STUCK_IIR
            return uart["iir"].pop(0) if uart["iir"] else nothing
        if port == COM1:
            uart["rbr_reads"] += 1
            return 0x5A
        if port == 0x21:
            return uart["mask"]
        return 0xFF

    def on_out(uc_, port, size, value, _):
        if port == 0x20:
            uart["eoi"].append(value)
        elif port == 0x21:
            uart["mask"] = value
        else:
            uart["written"].append((port, value))

    uc.hook_add(UC_HOOK_CODE, on_code)
    uc.hook_add(UC_HOOK_INSN, on_in, None, 1, 0, X.UC_X86_INS_IN)
    uc.hook_add(UC_HOOK_INSN, on_out, None, 1, 0, X.UC_X86_INS_OUT)
    uc.reg_write(X.UC_X86_REG_EIP, sym["irq_stub"])
    uc.emu_start(base + sym["irq_stub"], RETURN_SEG * 16 + RETURN_OFF, count=100000)

    problems = []
    if (uc.reg_read(X.UC_X86_REG_CS), uc.reg_read(X.UC_X86_REG_EIP) & 0xFFFF) != (RETURN_SEG, RETURN_OFF):
        problems.append("did not return to the interrupted program")
    for r, v in regs.items():
        if uc.reg_read(r) != v:
            problems.append(f"register {r} changed")
    if uc.reg_read(X.UC_X86_REG_SS) != OTHER_SS or uc.reg_read(X.UC_X86_REG_ESP) != OTHER_ESP:
        problems.append("SS:ESP not restored")
    eois = [EOI_IRQ7] if case in ("spurious", "irq7") else [EOI, 0x64] if case == "chained" else [EOI]
    if uart["eoi"] != eois:
        problems.append(f"{case}: end-of-interrupt commands {uart['eoi']}, not {eois}")
    if uart["mask"] != MASK_OPEN:
        problems.append(f"{case}: the 8259's mask left at {uart['mask']:02X}h")
    if case == "spurious":
        if uart["iir_reads"] != 1 or uart["rbr_reads"]:
            problems.append("spurious IRQ 7: more than one IIR read")
    elif case == "stuck":
        if uart["iir_reads"] != PASS_LIMIT:
            problems.append(f"stuck IIR: {uart['iir_reads']} passes, not {PASS_LIMIT}")
    elif case in ("receive", "irq7", "chained", "fifo"):
        ring = uc.mem_read(base + sym["com_rings"], 1)[0]
        if (ring, peek16("rx_count"), peek16("rx_head"), uart["rbr_reads"]) != (0x5A, 1, 1, 1):
            problems.append("received byte not stored once")
    else:
        if uart["written"] != [(COM1, ord("x"))] or peek16("tx_count") != 0 or peek16("tx_tail") != 1:
            problems.append("ring byte not sent once")
    return count[0], problems


def run_watchdog(image, sym, case):
    """Instructions of one ticks_now() call, entry to return: "closed" (no
    port open), "between" (the
    watchdog's last look was this tick), "look" (two ticks later, nothing
    moved, the UART shows nothing due), "rescue" (the same with a received
    byte waiting)."""
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x110000)
    uc.mem_write(SEG * 16 + 0x100, image)
    base = SEG * 16

    def poke(name, value, size):
        uc.mem_write(base + sym[name], value.to_bytes(size, "little"))

    now = 1000
    uc.mem_write(0x46C, now.to_bytes(4, "little"))
    poke("active_channel", 1, 2)
    poke("com_base", COM1, 2)
    poke("com_isr_base", 0 if case == "closed" else COM1, 2)
    poke("tx_idle", 1, 2)
    poke("(anonymous namespace)::clock_last", now, 4)
    poke("(anonymous namespace)::watchdog_tick", now if case == "between" else now - 2, 4)
    lsr = 0x61 if case == "rescue" else 0x60
    iir = [0x04] if case == "rescue" else []
    seen = {"lsr": 0, "rbr": 0}
    count = [0]

    def on_code(uc_, address, size, _):
        count[0] += 1

    def on_in(uc_, port, size, _):
        if port == COM1 + 5:
            seen["lsr"] += 1
            return lsr
        if port == COM1 + 2:
            return iir.pop(0) if iir else 0x01
        if port == COM1:
            seen["rbr"] += 1
            return 0x5A
        return 0xFF

    uc.hook_add(UC_HOOK_CODE, on_code)
    uc.hook_add(UC_HOOK_INSN, on_in, None, 1, 0, X.UC_X86_INS_IN)
    uc.reg_write(X.UC_X86_REG_CS, SEG)
    uc.reg_write(X.UC_X86_REG_DS, SEG)
    uc.reg_write(X.UC_X86_REG_ES, SEG)
    uc.reg_write(X.UC_X86_REG_SS, SEG)
    uc.reg_write(X.UC_X86_REG_ESP, 0xFFF0 - 4)
    uc.mem_write(base + 0xFFF0 - 4, CALL_RETURN.to_bytes(4, "little"))  # a near call's 32-bit return address
    uc.mem_write(base + CALL_RETURN, b"\xf4")
    uc.emu_start(base + sym["ticks_now()"], base + CALL_RETURN, count=100000)
    problems = []
    if uc.reg_read(X.UC_X86_REG_EIP) & 0xFFFF != CALL_RETURN:
        problems.append(f"watchdog {case}: ticks_now did not return")
    if uc.reg_read(X.UC_X86_REG_EAX) != now:
        problems.append(f"watchdog {case}: ticks_now returned {uc.reg_read(X.UC_X86_REG_EAX)}")
    # A rescue reads LSR once more after serving: a transmit-empty source
    # the UART never raised is sent on there.
    expected = {"closed": (0, 0), "between": (0, 0), "look": (1, 0), "rescue": (2, 1)}[case]
    if (seen["lsr"], seen["rbr"]) != expected:
        problems.append(f"watchdog {case}: {seen['lsr']} LSR and {seen['rbr']} RBR reads")
    return count[0], problems


def main():
    elf, com = sys.argv[1], sys.argv[2]
    sym = symbols(elf)
    with open(com, "rb") as f:
        image = f.read()
    name = com.rsplit("/", 1)[-1]
    counts, problems = {}, []
    for case in ("receive", "irq7", "transmit", "stuck", "spurious", "chained", "fifo"):
        counts[case], found = run(image, sym, case)
        problems += found
    watchdog = {}
    for case in ("closed", "between", "look", "rescue"):
        watchdog[case], found = run_watchdog(image, sym, case)
        problems += found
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
    chained = counts["chained"] - FOUND_INSTRUCTIONS
    print(f"| com_isr instructions per received byte on a shared IRQ, entry to IRET | {chained} |"
          f" the chained path: the byte served, the handler found at open called (one that masks the IRQ"
          f" and ends the interrupt, as the AT BIOS's default does: its {FOUND_INSTRUCTIONS} instructions"
          f" not counted), the IRQ unmasked again and its specific EOI; {name} |")
    print(f"| com_isr instructions when IIR never reads nothing pending, entry to IRET | {counts['stuck']} |"
          f" the loop's bound of {PASS_LIMIT} passes reached, one EOI; IIR stuck at {STUCK_IIR:02X}h; {name} |")
    print(f"| com_isr instructions for a spurious IRQ 7, entry to IRET | {counts['spurious']} |"
          f" IIR read once, a specific EOI of IRQ 7, which ends no other interrupt; {name} |")
    print(f"| watchdog instructions per main-line call (ticks_now, entry to return) | {watchdog['between']} |"
          f" with the port open, between its looks ({watchdog['closed']} with no port open, the clock alone"
          f" and the watchdog's first test); a look every 2 ticks with nothing due {watchdog['look']},"
          f" one that serves a received byte {watchdog['rescue']}; {name} |")
    print(f"| com_isr emulated effects | {'as expected' if not problems else '; '.join(problems)} |"
          f" byte stored or sent once, the EOIs, the 8259's mask, interrupted registers and SS:ESP back |")


if __name__ == "__main__":
    main()
