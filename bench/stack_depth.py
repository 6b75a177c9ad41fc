#!/usr/bin/env python3
"""The launcher's deepest stack use, from its call graph.

Usage: stack_depth.py OBJ_DIR ELF

OBJ_DIR holds the DOS objects built with -fcallgraph-info=su (each x.o with
its x.ci: every function's frame, the return address included, and its
calls); ELF is the linked VSMODEM.COM.elf of those objects, which says which
functions the link kept and how large the stack is.

The graph gets what the .ci files leave out:
- calls the compiler emits itself (memcpy for a structure copy), found in
  the objects' relocations: every PC-relative relocation in a function's
  section is a call or a jump to its target;
- the calls through function pointers: each indirect call site is resolved
  by INDIRECT below, to every function its table holds (read from the
  relocations of the table's section, so a new row is covered at once);
- the assembly routines C++ calls (ASM_FRAMES, read from their sources).
Any indirect call, or function whose address is taken, that no rule covers
makes the script fail with its name, rather than print a figure that misses
it. Recursion is reported with the functions on its cycle.

Prints markdown rows | figure | value | measured against |.
"""
import glob
import os
import re
import struct
import subprocess
import sys

# Indirect call sites: the function that calls through a pointer, and the
# tables (data symbols) whose functions it may reach.
INDIRECT = {
    # the settings form calls the current row's edit handler
    "_Z8form_runv": ["settings_table"],
    # a session calls its way's ready and connect functions
    "_Z13session_startv": ["_ZN12_GLOBAL__N_1L12SESSION_WAYSE"],
}

# Functions that install an interrupt body: a function whose address is
# taken by a caller of one of these is an interrupt body, which runs on the
# stack of its entry stub, not on the interrupted one: the stub's name, and
# the source and constant of its stack's size.
BODY_INSTALLERS = {
    "_Z9irq_entryPFhvEhh7FarAddr": ("serial interrupt stub", "irq.asm", "IRQ_STACK"),
    "_Z9isr_entry7IsrSlotPFvR8IntFrameE": ("guard stubs", "isr.asm", "STUB_STACK"),
}

# The assembly routines called from C++: the bytes each puts on the stack,
# its 32-bit return address included, up to its deepest point, but without
# the INT it issues there (the allowance covers what the BIOS, DOS and the
# interrupts take below it).
ASM_FRAMES = {
    # return address 4, C_FRAME_ENTER 24, the block's address 2, then
    # FLAGS, DS and BX after the INT 6
    "dos_intcall": 36,
    # return address 4, four dwords 16, the far call's return address 4
    "xms_call": 24,
    # return address 4, C_FRAME_ENTER 24, then on the lost path DX 2 and
    # the XMS driver's far return address 4, or wait_break's near return
    # address and ES 4 (the swapped path runs on its own small stack)
    "dos_exec_call": 34,
    # return address 4, DX 2, wait_break's near return address and ES 4
    "dos_exec_end_lost": 10,
}


# Every function gcc knows of (defined or called), and the assembly routines.
FUNCTIONS = set(ASM_FRAMES)


def fail(message):
    print(f"| launcher main stack, deepest path | not measured: {message} | - |")
    sys.exit(0)


def read_ci(path, source):
    """Nodes (name -> (bytes, kind)) and edges (caller -> [(callee, where)])."""
    nodes, edges = {}, {}
    with open(path) as f:
        for line in f:
            m = re.match(r'node: \{ title: "([^"]*)" label: "(.*)"(?: shape : ellipse)? \}$', line)
            if m:
                FUNCTIONS.add(m.group(1).split(":", 1)[-1])
            if m and "shape : ellipse" not in line:
                size = re.search(r"\\n(\d+) bytes \(([a-z,]+)\)$", m.group(2))
                if size:
                    nodes[m.group(1)] = (int(size.group(1)), size.group(2))
                continue
            m = re.match(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"(?: label: "([^"]*)")? \}', line)
            if m:
                edges.setdefault(m.group(1), []).append((m.group(2), m.group(3) or source))
    return nodes, edges


def is_function(symbol):
    """A relocation's target that is code: a function's section or name."""
    return symbol.startswith(".text.") or symbol in FUNCTIONS


class Object:
    """The sections, symbols and relocations of an ELF32 relocatable object."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
        heads = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]
        names = heads[shstrndx]

        def string(table, at):
            start = table[4] + at
            return data[start:data.index(b"\0", start)].decode()

        self.data = data
        self.heads = heads
        self.section_names = [string(names, h[0]) for h in heads]
        self.symbols = []   # (name, value, size, type, section index)
        for h in heads:
            if h[1] == 2:   # SHT_SYMTAB
                strings = heads[h[6]]
                for at in range(h[4], h[4] + h[5], 16):
                    name, value, size, info, _, shndx = struct.unpack_from("<IIIBBH", data, at)
                    kind = info & 15
                    label = self.section_names[shndx] if kind == 3 else string(strings, name)
                    self.symbols.append((label, value, size, kind, shndx))
        self.relocs = {}    # section index -> [(offset, type, symbol index)]
        for h in heads:
            if h[1] == 9:   # SHT_REL
                self.relocs[h[7]] = [(o, i & 255, i >> 8) for o, i in
                                     (struct.unpack_from("<II", data, at) for at in range(h[4], h[4] + h[5], 8))]

    def function_at(self, shndx, offset):
        """The function symbol of section shndx that holds offset."""
        for name, value, size, kind, index in self.symbols:
            if kind == 2 and index == shndx and value <= offset < value + max(size, 1):
                return name
        return None

    def references(self):
        """(section name, the function or None it lies in, relocation type,
        target name): the target a function name, or None when it is none."""
        for shndx, entries in self.relocs.items():
            where = self.section_names[shndx]
            for offset, kind, symbol in entries:
                name, value, _, sym_kind, target_shndx = self.symbols[symbol]
                if sym_kind == 3:   # a section symbol: the addend says where in it
                    width = 4 if kind in (1, 2) else 2
                    addend = int.from_bytes(self.data[self.heads[shndx][4] + offset:][:width], "little",
                                            signed=True)
                    if kind in (2, 21):     # PC-relative: from the end of the field
                        addend += width
                    name = self.function_at(target_shndx, addend) or name
                yield where, self.function_at(shndx, offset), KINDS.get(kind, str(kind)), name


KINDS = {1: "R_386_32", 2: "R_386_PC32", 20: "R_386_16", 21: "R_386_PC16"}


def linked_symbols(elf):
    out = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
    return {p[2]: int(p[0], 16) for p in (l.split() for l in out.splitlines()) if len(p) == 3}


def asm_constant(source, name):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(here, "platform", "dos", source)) as f:
        return int(re.search(rf"^{name}\s+equ\s+(\d+)", f.read(), re.M).group(1))


def demangle(names):
    bare = [re.sub(r"^[\w/]+\.cpp:", "", name) for name in names]
    out = subprocess.run(["c++filt"], input="\n".join(bare), capture_output=True, text=True).stdout
    short = []
    for name in out.splitlines():
        short.append(re.sub(r"\(.*", "", name.replace("(anonymous namespace)::", "")))
    return short


def main():
    obj_dir, elf = sys.argv[1], sys.argv[2]
    frames, calls = {}, {}     # function -> bytes; function -> {callee: where}
    unbounded = []
    indirect_sites = []        # (caller, where)
    address_taken = {}         # function -> [who takes it: function or data section]
    table_functions = {}       # data section -> [functions]
    data_symbols = {}          # data symbol -> its section, per object
    graphs = []
    for ci in sorted(glob.glob(os.path.join(obj_dir, "**", "*.ci"), recursive=True)):
        obj = ci[:-3] + ".o"
        source = os.path.relpath(obj, obj_dir)[:-2] + ".cpp"
        graphs.append((obj, source) + read_ci(ci, source))
    for obj, source, nodes, edges in graphs:
        local = {n.split(":", 1)[1]: n for n in nodes if ":" in n}

        def key(name):
            """The graph's name of a function an object refers to."""
            if name.startswith(".text."):
                name = name[len(".text."):]
            return local.get(name, name)

        for name, (size, kind) in nodes.items():
            frames[name] = size
            if "dynamic" in kind and "bounded" not in kind:
                unbounded.append(name)
        for caller, targets in edges.items():
            for callee, where in targets:
                if callee == "__indirect_call":
                    indirect_sites.append((caller, where))
                else:
                    calls.setdefault(caller, {})[key(callee)] = where
        unit = Object(obj)
        for name, _, _, kind, shndx in unit.symbols:
            if kind == 1:   # STT_OBJECT
                data_symbols[name] = unit.section_names[shndx]
        for section, caller, kind, target in unit.references():
            if not is_function(target):
                continue
            callee = key(target)
            if section.startswith(".text"):
                caller = key(caller or section)
                if kind in ("R_386_PC32", "R_386_PC16"):  # a call, or a jump to its target
                    calls.setdefault(caller, {}).setdefault(callee, f"{source} (relocation)")
                else:
                    address_taken.setdefault(callee, []).append(caller)
            elif section.startswith((".rodata", ".data", ".init_array")):
                table_functions.setdefault(section, []).append(callee)
                address_taken.setdefault(callee, []).append(section)

    frames.update(ASM_FRAMES)
    linked = linked_symbols(elf)

    def kept(name):
        return name.split(":", 1)[-1] in linked or re.sub(r"\.(part|constprop|isra|cold)\.\d+$", "",
                                                          name.split(":", 1)[-1]) in linked

    # Indirect calls: every function of the tables the rule names.
    for caller, where in indirect_sites:
        if caller not in INDIRECT:
            fail(f"an indirect call in {caller} at {where} has no rule in bench/stack_depth.py")
        for table in INDIRECT[caller]:
            section = data_symbols.get(table)
            if section is None or section not in table_functions:
                fail(f"the table {table} of the indirect call in {caller} was not found")
            for callee in table_functions[section]:
                calls.setdefault(caller, {}).setdefault(callee, f"{where} (through {table})")
    covered_tables = {data_symbols[t] for ts in INDIRECT.values() for t in ts}

    # Interrupt bodies, and a check that every function whose address is
    # taken is covered: called through a resolved table, a body, a constructor.
    bodies = {}
    constructors = table_functions.get(".init_array", [])
    for callee, takers in address_taken.items():
        for taker in takers:
            if taker in covered_tables or taker == ".init_array" or taker.startswith(".init_array"):
                continue
            stub = next((BODY_INSTALLERS[c] for c in calls.get(taker, {}) if c in BODY_INSTALLERS), None)
            if stub is None:
                if kept(callee):
                    fail(f"the address of {callee} is taken in {taker} and no rule says who calls it")
                continue
            bodies.setdefault(stub, set()).add(callee)

    missing = sorted({c for cs in calls.values() for c in cs if c not in frames and kept(c)})
    if missing:
        fail("no frame size for " + ", ".join(missing))
    if unbounded:
        fail("a frame of unbounded size in " + ", ".join(unbounded))

    # Deepest path from each root; a cycle is recursion.
    cycles = []
    memo = {}

    def deepest(name, on_path):
        if name in memo:
            return memo[name]
        if name in on_path:
            cycles.append(on_path[on_path.index(name):] + [name])
            return 0, [name]
        best, best_path = 0, []
        for callee in calls.get(name, {}):
            if callee not in frames:     # dropped by the link: never called
                continue
            depth, path = deepest(callee, on_path + [name])
            if depth > best:
                best, best_path = depth, path
        result = (frames.get(name, 0) + best, [name] + best_path)
        memo[name] = result
        return result

    def show(path):
        names = demangle(path)
        sizes = [frames.get(p, 0) for p in path]
        return " → ".join(f"{n} {s}" for n, s in zip(names, sizes))

    stack = linked["__stack_top"] - linked["__stack_bottom"]
    against_main = f"the main stack, STACK_SIZE {stack} bytes (mk/dos.mk)"
    main_depth, main_path = deepest("main", [])
    ctor_depth, ctor_path = max((deepest(c, []) for c in constructors), default=(0, []))
    print(f"| launcher main stack, deepest static path from main (bytes of each frame) "
          f"| {main_depth} bytes: {show(main_path)} | {against_main} |")
    if ctor_path:
        print(f"| launcher main stack, deepest static constructor path | {ctor_depth} bytes: {show(ctor_path)} "
              f"| {against_main} |")
    allowance = int(os.environ.get("STACK_ALLOWANCE", "512"))
    total = max(main_depth, ctor_depth) + allowance
    verdict = "fits" if total <= stack else "does NOT fit"
    print(f"| launcher main stack, static deepest plus {allowance} bytes for the BIOS, DOS and interrupts "
          f"| {total} bytes ({verdict}, {stack - total} left) | {against_main} |")
    for stub, names in sorted(bodies.items()):
        source, constant = stub[1:]
        room = asm_constant(source, constant)
        depth, path = max(deepest(n, []) for n in sorted(names))
        verdict = "fits" if depth <= room else "does NOT fit"
        print(f"| interrupt bodies' deepest static path, {stub[0]} | {depth} bytes ({verdict}): {show(path)} "
              f"| the stub's own stack, {room} bytes (platform/dos/{source}, {constant}) |")
    if cycles:
        shown = "; ".join(" → ".join(demangle(c)) for c in cycles)
        print(f"| launcher call graph recursion | {shown} | none expected |")
    else:
        print("| launcher call graph recursion | none | none expected |")


if __name__ == "__main__":
    main()
