"""The serial driver of a linked DOS program (VSMODEM.COM, or COMTEST.COM),
run instruction by instruction in an emulated 386 in real mode
(python3-unicorn), against the hardware a real PC has: a UART, the master
8259 with its in-service register, the slave's ports, and the little of DOS
that com_open asks for: functions 25h and 35h on the vector table, 62h (the
program's PSP) and 52h, whose list of lists leads to a small memory chain:
DOS's block, the program's own, the block holding the handler found at open
(held by another program, free, or the program's own, as the case wants),
and free memory up to 640 KB.

The driver is opened as a program opens it (com_open, through DOS); an IRQ
is then raised as the 8259 and the CPU raise it: the IRQ's in-service bit
set (none for a spurious IRQ 7), FLAGS, CS and IP pushed on the interrupted
program's stack, and the handler the vector table holds entered with
interrupts off. The run ends when the IRET lands back in the interrupted
program. Used by the test of the interrupt entry stub (test_irq_stub.py)
and by the instruction counts of make bench (bench/isr_emulate.py)."""
import subprocess
from dataclasses import dataclass, field

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INSN, UC_HOOK_INTR
from unicorn import x86_const as X

SEG = 0x1000            # where the program is loaded
OTHER_SS = 0x3000       # the interrupted program's stack, somewhere else
OTHER_ESP = 0x5A5AFF00  # with a dirty upper half, as DOS or the BIOS may leave it
RETURN_SEG, RETURN_OFF = 0x4000, 0x0100  # where the IRET goes: the emulation stops there
CALL_RETURN = 0x0080    # where a called function returns to: the PSP's command tail
FOUND_SEG, FOUND_OFF = 0x4000, 0x0200  # another program's handler of the IRQ, in RAM
# push ax; mov al,20h; out 20h,al; pop ax; iret: a handler that ends its interrupt
FOUND_HANDLER = b"\x50\xb0\x20\xe6\x20\x58\xcf"
# push ax; in al,21h; or al,10h; out 21h,al; mov al,20h; out 20h,al; pop ax;
# iret: IRQ 4's handler as the AT BIOS's default is, which masks the IRQ and
# ends the interrupt (8 instructions)
MASKING_HANDLER = b"\x50\xe4\x21\x0c\x10\xe6\x21\xb0\x20\xe6\x20\x58\xcf"
# The memory chain: (segment of the block's header, owner, size in
# paragraphs); the found handler's block owner is the case's.
PSP = SEG               # the program's PSP: its image lies at PSP:0100
OTHER_PROGRAM = 0x2000  # the PSP of another program, a resident one
FREE = 0
FOUND_BLOCK = FOUND_SEG - 1
LIST_OF_LISTS = (0x0070, 0x0026)  # ES:BX of function 52h; the first block's segment at BX-2
PIC1_COMMAND, PIC1_DATA, PIC2_COMMAND, PIC2_DATA = 0x20, 0x21, 0xA0, 0xA1
MASK_AT_BOOT = 0xB8     # timer, keyboard, cascade and diskette unmasked
IF, TF = 0x0200, 0x0100
# The FLAGS of the interrupted program: carry, parity, adjust, zero, sign,
# overflow and IF set, so that a change to any of them shows.
INTERRUPTED_FLAGS = 0x0AD7
# Every register of the interrupted program set to something recognisable.
INTERRUPTED = {"eax": 0x11112222, "ebx": 0x33334444, "ecx": 0x55556666, "edx": 0x77778888,
               "esi": 0x9999AAAA, "edi": 0xBBBBCCCC, "ebp": 0xDDDDEEEE,
               "ds": 0x5000, "es": 0x6000, "fs": 0x7000, "gs": 0x8000}
REG = {name: getattr(X, "UC_X86_REG_" + name.upper()) for name in list(INTERRUPTED) + ["ss", "esp", "cs", "eip"]}
# The channels as com_open knows them at program start: base and IRQ.
CHANNELS = {1: (0x3F8, 4), 2: (0x2F8, 3), 3: (0x3E8, 5), 4: (0x2E8, 7)}
IIR_NONE, IIR_THRE, IIR_RDA = 0x01, 0x02, 0x04
STUCK_IIR = IIR_RDA     # a device that is not a UART, reading "received data" for ever
RECEIVED = 0x5A         # the byte the UART holds


def symbols(elf):
    """{demangled name: address} of the linked program."""
    out = subprocess.run(["nm", "-C", elf], capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


class Program:
    """A linked .COM program and the symbols of its ELF image."""

    def __init__(self, elf, com):
        self.sym = symbols(elf)
        with open(com, "rb") as f:
            self.image = f.read()
        self.name = com.rsplit("/", 1)[-1]


class Uart:
    """An 8250-family UART at `base`: IER, LCR, MCR and the scratch register
    hold what is written; a received byte waits while `rx` is set; the
    transmitter-empty source is raised when IER enables it and taken away by
    the IIR read that reports it or by a write to THR."""

    def __init__(self, base):
        self.base = base
        self.regs = {1: 0, 3: 0, 4: 0, 7: 0}
        self.rx = False
        self.thre = False
        self.stuck = False
        self.rbr_reads = self.iir_reads = 0
        self.sent = []
        self.fifo = False  # a 16550A: FCR bit 0 switches a working FIFO on
        self.fcr = 0

    def owns(self, port):
        return self.base <= port < self.base + 8

    def dlab(self):
        return self.regs[3] & 0x80

    def read(self, offset):
        if offset == 0 and not self.dlab():
            self.rbr_reads += 1
            self.rx = False
            return RECEIVED
        if offset == 2:
            self.iir_reads += 1
            return self._iir() | (0xC0 if self.fifo_on() else 0)
        if offset == 5:
            return 0x60 | (1 if self.rx else 0)
        if offset == 6:
            return 0x30  # CTS and DSR
        return self.regs.get(offset, 0)

    def _iir(self):
        if self.stuck:
            return STUCK_IIR
        if self.rx and self.regs[1] & 1:
            return IIR_RDA
        if self.thre and self.regs[1] & 2:
            self.thre = False
            return IIR_THRE
        return IIR_NONE

    def fifo_on(self):
        return self.fifo and self.fcr & 1

    def write(self, offset, value):
        if offset == 2:
            self.fcr = value
            return
        if offset == 0 and not self.dlab():
            self.sent.append(value)
            self.thre = False
            return
        if offset == 1 and not self.dlab():
            if value & 2 and not self.regs[1] & 2:
                self.thre = True  # an empty holding register, enabled
        if offset in self.regs:
            self.regs[offset] = value


@dataclass
class Interrupt:
    """What one interrupt did."""
    returned: bool                 # the IRET reached the interrupted program
    registers: dict                # every register of INTERRUPTED, and ss, esp, after the IRET
    flags: int                     # FLAGS after the IRET
    in_service_before: int         # the master's in-service register when the IRQ came
    in_service_after: int
    commands: list                 # (port, value) the program wrote to the 8259s' command ports
    found_commands: list           # the same, by the handler found at open
    found_entry: object            # at the found handler's entry: registers, ss, esp, IF, 6 stack words; or None
    instructions: int              # of the program's own code, entry to IRET (a found handler's not counted)
    found_instructions: int
    iir_reads: int
    rbr_reads: int
    sent: list


@dataclass
class Pc:
    """One emulated PC with the program loaded at SEG:0100."""
    program: Program
    mask: int = MASK_AT_BOOT
    in_service: int = 0
    uart: Uart = None
    found_handler: bytes = FOUND_HANDLER  # at FOUND_SEG:FOUND_OFF
    found_owner: int = OTHER_PROGRAM      # of the memory block the found handler lies in
    during_set_vector: object = None  # called at DOS's function 25h: another handler runs there
    commands: list = field(default_factory=list)
    found_commands: list = field(default_factory=list)
    found_entry: object = None

    def __post_init__(self):
        uc = self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        uc.mem_map(0, 0x110000)
        uc.mem_write(SEG * 16 + 0x100, self.program.image)
        uc.mem_write(FOUND_SEG * 16 + FOUND_OFF, self.found_handler)
        # DOS's block, the program's, the found handler's, free memory.
        chain = [(0x0800, 0x0008, PSP - 1 - 0x0800 - 1), (PSP - 1, PSP, FOUND_BLOCK - PSP),
                 (FOUND_BLOCK, self.found_owner, 0x0100), (FOUND_BLOCK + 0x0101, FREE, 0x9FFF - FOUND_BLOCK - 0x0101)]
        for i, (block, owner, size) in enumerate(chain):
            kind = b"Z" if i == len(chain) - 1 else b"M"
            uc.mem_write(block * 16, kind + owner.to_bytes(2, "little") + size.to_bytes(2, "little"))
        es, bx = LIST_OF_LISTS
        uc.mem_write(es * 16 + bx - 2, chain[0][0].to_bytes(2, "little"))
        uc.mem_write(RETURN_SEG * 16 + RETURN_OFF, b"\xf4")  # hlt, never executed
        uc.mem_write(SEG * 16 + CALL_RETURN, b"\xf4")
        # The BIOS's default handlers, in the ROM, for every vector.
        for v in range(256):
            self.set_vector(v, 0xF000, v * 4)
        self.counts = {"own": 0, "found": 0}
        uc.hook_add(UC_HOOK_CODE, self._on_code)
        uc.hook_add(UC_HOOK_INSN, self._on_in, None, 1, 0, X.UC_X86_INS_IN)
        uc.hook_add(UC_HOOK_INSN, self._on_out, None, 1, 0, X.UC_X86_INS_OUT)
        uc.hook_add(UC_HOOK_INTR, self._on_int)

    def sym(self, name):
        return self.program.sym[name]

    def set_vector(self, v, seg, off):
        self.uc.mem_write(v * 4, off.to_bytes(2, "little") + seg.to_bytes(2, "little"))

    def vector(self, v):
        raw = self.uc.mem_read(v * 4, 4)
        return int.from_bytes(raw[2:4], "little"), int.from_bytes(raw[0:2], "little")

    def _cs(self):
        return self.uc.reg_read(X.UC_X86_REG_CS)

    def _on_code(self, uc, address, size, _):
        if self._cs() == FOUND_SEG:
            if address == FOUND_SEG * 16 + FOUND_OFF and self.found_entry is None:
                sp = uc.reg_read(X.UC_X86_REG_SP)
                ss = uc.reg_read(X.UC_X86_REG_SS)
                frame = uc.mem_read(ss * 16 + sp, 12)
                self.found_entry = {
                    "registers": {n: uc.reg_read(REG[n]) for n in list(INTERRUPTED) + ["ss", "esp"]},
                    "interrupts_on": bool(uc.reg_read(X.UC_X86_REG_EFLAGS) & IF),
                    "frame": [int.from_bytes(frame[i:i + 2], "little") for i in range(0, 12, 2)],
                }
            self.counts["found"] += 1
        else:
            self.counts["own"] += 1

    def _on_in(self, uc, port, size, _):
        if self.uart and self.uart.owns(port):
            return self.uart.read(port - self.uart.base)
        if port == PIC1_DATA:
            return self.mask
        if port == PIC1_COMMAND:
            return self.in_service  # as after OCW3 "read ISR"; the driver does not ask
        return 0xFF

    def _on_out(self, uc, port, size, value, _):
        if self.uart and self.uart.owns(port):
            self.uart.write(port - self.uart.base, value)
        elif port == PIC1_DATA:
            self.mask = value
        elif port in (PIC1_COMMAND, PIC2_COMMAND, PIC2_DATA):
            (self.found_commands if self._cs() == FOUND_SEG else self.commands).append((port, value))
            if port == PIC1_COMMAND and value & 0x18 == 0:  # OCW2 of the master
                if value >> 5 == 1 and self.in_service:  # non-specific EOI: the highest priority in service
                    self.in_service &= self.in_service - 1
                elif value >> 5 == 3:  # specific EOI
                    self.in_service &= ~(1 << (value & 7))

    def _on_int(self, uc, number, _):
        # Software interrupts: DOS's vector functions, the PSP and the list
        # of lists; anything else is nothing the driver should call.
        ah = uc.reg_read(X.UC_X86_REG_AH)
        al = uc.reg_read(X.UC_X86_REG_AL)
        if number == 0x21 and ah == 0x35:
            seg, off = self.vector(al)
            uc.reg_write(X.UC_X86_REG_ES, seg)
            uc.reg_write(X.UC_X86_REG_BX, off)
        elif number == 0x21 and ah == 0x25:
            self.set_vector(al, uc.reg_read(X.UC_X86_REG_DS), uc.reg_read(X.UC_X86_REG_DX))
            if self.during_set_vector:  # DOS had interrupts on: another handler ran
                self.during_set_vector(self)
        elif number == 0x21 and ah == 0x62:
            uc.reg_write(X.UC_X86_REG_BX, PSP)
        elif number == 0x21 and ah == 0x52:
            uc.reg_write(X.UC_X86_REG_ES, LIST_OF_LISTS[0])
            uc.reg_write(X.UC_X86_REG_BX, LIST_OF_LISTS[1])
        else:
            raise AssertionError(f"INT {number:02X}h AH={ah:02X}h called")

    def call(self, name, eax=0):
        """Call the program's function `name` (regparm(3): the first argument
        in EAX) as the main line does, with a 32-bit near return address;
        returns EAX."""
        uc = self.uc
        top = self.sym("__stack_top") & ~3
        for r in ("cs", "ds", "es", "ss"):
            uc.reg_write(REG[r], SEG)
        uc.reg_write(X.UC_X86_REG_ESP, top - 4)
        uc.mem_write(SEG * 16 + top - 4, CALL_RETURN.to_bytes(4, "little"))
        uc.reg_write(X.UC_X86_REG_EAX, eax)
        uc.reg_write(X.UC_X86_REG_EFLAGS, 0x0202)
        self.counts = {"own": 0, "found": 0}
        uc.emu_start(SEG * 16 + self.sym(name), SEG * 16 + CALL_RETURN, count=1000000)
        if (uc.reg_read(X.UC_X86_REG_EIP) & 0xFFFF) != CALL_RETURN:
            raise AssertionError(f"{name} did not return")
        return uc.reg_read(X.UC_X86_REG_EAX)

    def open(self, channel, fifo=False):
        """com_open(channel) on the UART of that channel (a 16550A with a
        working FIFO where `fifo`); True when it opened."""
        self.uart = Uart(CHANNELS[channel][0])
        self.uart.fifo = fifo
        opened = self.call("com_open(short)", channel) & 0xFFFF
        self.commands.clear()  # com_open's own EOI of anything pending
        return opened == 1

    def irq(self, irq, spurious=False):
        """Raise `irq` as the 8259 and the CPU deliver it to the interrupted
        program of INTERRUPTED; a spurious one (a request that vanished) comes
        as IRQ 7 with no in-service bit set."""
        uc = self.uc
        uart = self.uart
        uart.iir_reads = uart.rbr_reads = 0
        uart.sent = []
        self.commands, self.found_commands, self.found_entry = [], [], None
        if not spurious:
            self.in_service |= 1 << irq
        in_service_before = self.in_service
        for name, value in INTERRUPTED.items():
            uc.reg_write(REG[name], value)
        uc.reg_write(X.UC_X86_REG_SS, OTHER_SS)
        sp = OTHER_ESP & 0xFFFF
        for word in (INTERRUPTED_FLAGS, RETURN_SEG, RETURN_OFF):
            sp -= 2
            uc.mem_write(OTHER_SS * 16 + sp, word.to_bytes(2, "little"))
        uc.reg_write(X.UC_X86_REG_ESP, (OTHER_ESP & 0xFFFF0000) | sp)
        seg, off = self.vector(8 + irq)
        uc.reg_write(X.UC_X86_REG_CS, seg)
        uc.reg_write(X.UC_X86_REG_EFLAGS, INTERRUPTED_FLAGS & ~(IF | TF))
        self.counts = {"own": 0, "found": 0}
        uc.emu_start(seg * 16 + off, RETURN_SEG * 16 + RETURN_OFF, count=200000)
        returned = (self._cs(), uc.reg_read(X.UC_X86_REG_EIP) & 0xFFFF) == (RETURN_SEG, RETURN_OFF)
        return Interrupt(
            returned=returned,
            registers={n: uc.reg_read(REG[n]) for n in list(INTERRUPTED) + ["ss", "esp"]},
            flags=uc.reg_read(X.UC_X86_REG_EFLAGS) & 0xFFFF,
            in_service_before=in_service_before, in_service_after=self.in_service,
            commands=self.commands, found_commands=self.found_commands, found_entry=self.found_entry,
            instructions=self.counts["own"], found_instructions=self.counts["found"],
            iir_reads=uart.iir_reads, rbr_reads=uart.rbr_reads, sent=uart.sent)

    def received(self):
        """Every byte com_getc gives until it has none."""
        got = []
        while len(got) < 16:
            c = self.call("com_getc()") & 0xFFFF
            if c == 0xFFFF:
                break
            got.append(c)
        return got


def interrupted_frame():
    """The IP, CS and FLAGS the CPU pushed, as they lie on the stack."""
    return [RETURN_OFF, RETURN_SEG, INTERRUPTED_FLAGS]


def interrupted_registers():
    """What the interrupted program must find after the IRET."""
    return dict(INTERRUPTED, ss=OTHER_SS, esp=OTHER_ESP)


def watchdog_call(program, case, com=0x3F8):
    """One ticks_now() call, entry to return, on a driver whose state is set
    as com_open leaves it: "closed" (no port open), "between" (the
    watchdog's last look was this tick), "look" (two ticks later, nothing
    moved, the UART shows nothing due), "rescue" (the same with a received
    byte waiting). Returns (instructions, returned value, LSR reads, RBR reads)."""
    pc = Pc(program)
    uc = pc.uc
    base = SEG * 16

    def poke(name, value, size):
        uc.mem_write(base + pc.sym(name), value.to_bytes(size, "little"))

    now = 1000
    uc.mem_write(0x46C, now.to_bytes(4, "little"))
    poke("active_channel", 1, 2)
    poke("com_base", com, 2)
    poke("com_isr_base", 0 if case == "closed" else com, 2)
    poke("tx_idle", 1, 2)
    poke("(anonymous namespace)::clock_last", now, 4)
    poke("(anonymous namespace)::watchdog_tick", now if case == "between" else now - 2, 4)
    pc.uart = Uart(com)
    pc.uart.regs[1] = 0x03
    pc.uart.rx = case == "rescue"
    lsr_reads = [0]
    read = pc.uart.read

    def counting_read(offset):
        if offset == 5:
            lsr_reads[0] += 1
        return read(offset)

    pc.uart.read = counting_read
    result = pc.call("ticks_now()")
    return pc.counts["own"], result, lsr_reads[0], pc.uart.rbr_reads
