# The DOS build: real-mode .COM programs from g++ -m16 and nasm.
#
# Each program is the objects of its folders plus the shared platform layer.
# New source files in those folders join the build without changes here.

DOS_OUT ?= build/dos
DOS_OBJ := $(DOS_OUT)/obj

# A warning stops the build (WERROR=0 lets warnings through while editing).
WERROR ?= 1
DOS_WERROR := $(if $(filter 1,$(WERROR)),-Werror)

DOS_CXX := g++
DOS_CXXFLAGS := -m16 -march=i386 -Os -std=gnu++17 -ffreestanding -fno-exceptions -fno-rtti \
    -fno-pie -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector \
    -fno-threadsafe-statics -fno-builtin -nostdlib -mregparm=3 -fno-jump-tables \
    -ffunction-sections -fdata-sections \
    -Wall -Wextra -Werror=return-type $(DOS_WERROR) \
    -I. -Iplatform/dos/include $(DOS_BENCH_CXXFLAGS)
# Empty for the programs: bench/stack_depth.sh builds the objects a second
# time, in a folder of its own, with -fcallgraph-info=su for the call graph.
DOS_BENCH_CXXFLAGS ?=
DOS_NASM := nasm -f elf32 $(DOS_WERROR) -I platform/dos/
# The ELF image is only a step to the .COM file, which is one segment that
# holds code, data and stack alike: it has no stack permissions to note
# (-z noexecstack: the assembly objects carry no .note.GNU-stack) and its
# one load segment is writable and executable by design.
DOS_LDFLAGS := -m elf_i386 -T platform/dos/com.ld --gc-sections -nostdlib --emit-relocs \
    -z noexecstack --no-warn-rwx-segments $(if $(DOS_WERROR),--fatal-warnings)

DOS_PLATFORM_SRC := $(wildcard platform/*.cpp) $(wildcard platform/dos/*.cpp)
DOS_PLATFORM_ASM := platform/dos/crt0.asm $(filter-out platform/dos/crt0.asm,$(wildcard platform/dos/*.asm))

VSMODEM_SRC := $(wildcard launcher/*.cpp settings/*.cpp widgets/*.cpp console/*.cpp serial/*.cpp help/*.cpp)
SVGAPROBE_SRC := $(wildcard svgaprobe/*.cpp)

dos_obj = $(patsubst %.cpp,$(DOS_OBJ)/%.o,$(filter %.cpp,$(1))) \
          $(patsubst %.asm,$(DOS_OBJ)/%.o,$(filter %.asm,$(1)))

VSMODEM_OBJ := $(call dos_obj,$(DOS_PLATFORM_ASM) $(DOS_PLATFORM_SRC) $(VSMODEM_SRC))
SVGAPROBE_OBJ := $(call dos_obj,$(DOS_PLATFORM_ASM) $(DOS_PLATFORM_SRC) $(SVGAPROBE_SRC))

$(DOS_OBJ)/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_CXXFLAGS) -MMD -MP -c $< -o $@

$(DOS_OBJ)/%.o: %.asm
	@mkdir -p $(dir $@)
	$(DOS_NASM) $< -o $@
# The platform's assembly shares its include files (nasm's own dependency
# output leaves out files found through -I).
$(call dos_obj,$(DOS_PLATFORM_ASM)): $(wildcard platform/dos/*.inc)

# The layouts and numbers the assembly shares with C++
# (platform/dos/layout.inc), as a C++ header for the static_asserts of
# platform/dos/cpu.cpp and platform/dos/exec.cpp.
DOS_GEN := $(DOS_OUT)/gen
$(DOS_GEN)/asm_layout.h: platform/dos/layout.inc
	@mkdir -p $(dir $@)
	{ echo '// Generated from $< by mk/dos.mk: do not edit.'; echo '#pragma once'; \
	  sed -n 's/^\([A-Z_][A-Z0-9_]*\)[[:space:]]\{1,\}equ[[:space:]]\{1,\}\([0-9]\{1,\}\)[[:space:]]*\(;.*\)\{0,1\}$$/constexpr int ASM_\1 = \2;/p' $<; } > $@
$(DOS_OBJ)/platform/dos/cpu.o $(DOS_OBJ)/platform/dos/exec.o: $(DOS_GEN)/asm_layout.h
$(DOS_OBJ)/platform/dos/cpu.o $(DOS_OBJ)/platform/dos/exec.o: DOS_CXXFLAGS += -I$(DOS_GEN)
# The data of exec.o that stays in memory while the child runs, packed to the
# alignment of its types: gcc would start each array or struct of 32 bytes
# and more on 32 bytes (of no use to a 16-bit bus), which costs the part that
# stays a paragraph or two.
$(DOS_OBJ)/platform/dos/exec.o: DOS_CXXFLAGS += -malign-data=abi

# Link an ELF image (so that unused sections can be dropped), keep its map
# beside it, check that the code kept in memory while a child program runs
# refers to nothing swapped out (mk/resident_check.sh) and that the routines
# the lean interrupt stub calls keep its rules (mk/isr_check.sh), and cut the
# .COM file out of it.
# $(call dos_link,STACK_SIZE,OBJECTS[,RESIDENT[,IRQ_BODIES]]); STACK_SIZE:
# bytes of stack above .bss; RESIDENT: functions that must stay in memory
# while a child runs; IRQ_BODIES: functions entered through irq_entry.
dos_link = ld $(DOS_LDFLAGS) --defsym=STACK_SIZE=$(1) -Map=$@.map -o $@.elf $(2) && \
    sh mk/resident_check.sh $@.elf $(3) && \
    $(if $(4),sh mk/isr_check.sh $@.elf $(4) &&) objcopy -O binary $@.elf $@

# The serial driver's interrupt routines, entered through the lean stub.
SERIAL_IRQ_BODIES := com_isr

# The launcher while the game runs: the exec call and its way back, and the
# Ctrl-C and critical-error guards (their stubs and bodies), which stay hooked.
VSMODEM_RESIDENT := dos_exec_call isr_stub_0 isr_stub_1 guards_on_critical_error guards_on_ctrl_c

# The launcher's main stack: its deepest path over the call graph (2,080
# bytes, bench/stack_depth.sh) plus 512 bytes for what the BIOS, DOS and the
# interrupts take below it (the allowance explained there), plus 15% of that
# for the code to grow into, rounded up to 256 bytes. A DOSBox run of the
# deepest screens used 1,972 bytes (bench/stack_high_water.sh). Both scripts
# show how much is left; size it again when their figures near it.
VSMODEM_STACK := 0xC00

# mk/dos.mk too: the stack size is set here.
$(DOS_OUT)/VSMODEM.COM: $(VSMODEM_OBJ) platform/dos/com.ld mk/resident_check.sh mk/isr_check.sh mk/dos.mk
	$(call dos_link,$(VSMODEM_STACK),$(VSMODEM_OBJ),$(VSMODEM_RESIDENT),$(SERIAL_IRQ_BODIES))
	@echo "$@: $$(stat -c %s $@) bytes"

$(DOS_OUT)/SVGAPROB.COM: $(SVGAPROBE_OBJ) platform/dos/com.ld
	$(call dos_link,0x1000,$(SVGAPROBE_OBJ))
	@echo "$@: $$(stat -c %s $@) bytes"

# A test build of the launcher that measures its main stack's deepest use
# (tools/dos/stackmark.cpp wraps main; bench/stack_high_water.sh runs it).
VSMSTACK_OBJ := $(VSMODEM_OBJ) $(call dos_obj,tools/dos/stackmark.cpp)
$(DOS_OUT)/VSMSTACK.COM: DOS_LDFLAGS += --wrap=main
$(DOS_OUT)/VSMSTACK.COM: $(VSMSTACK_OBJ) platform/dos/com.ld mk/resident_check.sh mk/isr_check.sh mk/dos.mk
	$(call dos_link,$(VSMODEM_STACK),$(VSMSTACK_OBJ),$(VSMODEM_RESIDENT),$(SERIAL_IRQ_BODIES))
DOS_EXTRA += $(DOS_OUT)/VSMSTACK.COM

DOS_PROGRAMS := $(DOS_OUT)/VSMODEM.COM $(if $(SVGAPROBE_SRC),$(DOS_OUT)/SVGAPROB.COM)

-include $(shell find $(DOS_OBJ) -name '*.d' 2>/dev/null)

# Test tools: the key feeder with its screen captures, the vector recorder,
# and a key echo program that tests the harness itself (tools/dos).
DOS_TOOL_COMMON := $(DOS_PLATFORM_ASM) $(DOS_PLATFORM_SRC)
FEEDER_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/feeder.cpp tools/dos/feeder_res.asm \
    tools/dos/vectors.cpp tools/script/keyscript.cpp)
VECDUMP_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/vecdump.cpp tools/dos/vectors.cpp)
KEYECHO_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/keyecho.cpp)

$(DOS_OUT)/FEEDER.COM: $(FEEDER_OBJ) platform/dos/com.ld
	$(call dos_link,0x2800,$(FEEDER_OBJ))
$(DOS_OUT)/VECDUMP.COM: $(VECDUMP_OBJ) platform/dos/com.ld
	$(call dos_link,0x800,$(VECDUMP_OBJ))
$(DOS_OUT)/KEYECHO.COM: $(KEYECHO_OBJ) platform/dos/com.ld
	$(call dos_link,0x800,$(KEYECHO_OBJ))

DOS_EXTRA += $(DOS_OUT)/FEEDER.COM $(DOS_OUT)/VECDUMP.COM $(DOS_OUT)/KEYECHO.COM

# The help file beside the programs, built from its readable source.
$(DOS_OUT)/VSMODEM.HLP: docs/help/vsmodem.txt docs/help/build_hlp.sh
	@mkdir -p $(dir $@)
	sh docs/help/build_hlp.sh $< $@
DOS_EXTRA += $(DOS_OUT)/VSMODEM.HLP

# The help test program: the help viewer on a file, with free memory noted
# before and after (tools/help, tools/dos/hlptest.cpp).
HLPTEST_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/hlptest.cpp tools/help/hlptest_run.cpp \
    $(wildcard console/*.cpp help/*.cpp))
$(DOS_OUT)/HLPTEST.COM: $(HLPTEST_OBJ) platform/dos/com.ld
	$(call dos_link,0x1800,$(HLPTEST_OBJ))
	@echo "$@: $$(stat -c %s $@) bytes"
DOS_EXTRA += $(DOS_OUT)/HLPTEST.COM

# The serial interrupt routine runs once per received byte: no frame pointer,
# and the IIR port not kept in a register of its own across the loop (one
# more register to save and restore, and a copy each pass, for an addition
# it saves).
$(DOS_OBJ)/serial/%.o: DOS_CXXFLAGS += -fomit-frame-pointer -fno-move-loop-invariants

# The serial driver's test program for DOSBox runs (tools/dos/comtest.cpp).
COMTEST_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/comtest.cpp $(wildcard serial/*.cpp))
$(DOS_OUT)/COMTEST.COM: $(COMTEST_OBJ) platform/dos/com.ld mk/isr_check.sh
	$(call dos_link,0x800,$(COMTEST_OBJ),,$(SERIAL_IRQ_BODIES))
DOS_EXTRA += $(DOS_OUT)/COMTEST.COM

# The stand-in game of the session tests (tools/vsiege): VSIEGE.COM goes
# into test folders only, never beside the shipped programs.
VSIEGE_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/vsiege.cpp tools/vsiege/standin.cpp)
$(DOS_OUT)/VSIEGE.COM: $(VSIEGE_OBJ) platform/dos/com.ld
	$(call dos_link,0x800,$(VSIEGE_OBJ))
DOS_EXTRA += $(DOS_OUT)/VSIEGE.COM

# A test tool that takes all the free XMS, for runs of the launcher without
# it (tests/dos/dosrun --no-xms).
XMSFILL_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/xmsfill.cpp)
$(DOS_OUT)/XMSFILL.COM: $(XMSFILL_OBJ) platform/dos/com.ld
	$(call dos_link,0x800,$(XMSFILL_OBJ))
DOS_EXTRA += $(DOS_OUT)/XMSFILL.COM

# Leaves COM1's UART as another program may (tools/dos/uartleft.cpp).
UARTLEFT_OBJ := $(call dos_obj,$(DOS_TOOL_COMMON) tools/dos/uartleft.cpp)
$(DOS_OUT)/UARTLEFT.COM: $(UARTLEFT_OBJ) platform/dos/com.ld
	$(call dos_link,0x800,$(UARTLEFT_OBJ))
DOS_EXTRA += $(DOS_OUT)/UARTLEFT.COM

# Leaves a handler of its own on IRQ 4, as other programs do
# (tools/dos/irqleft.asm): all assembly, a .COM file as nasm writes it.
$(DOS_OUT)/IRQLEFT.COM: tools/dos/irqleft.asm
	@mkdir -p $(dir $@)
	nasm -f bin $(DOS_WERROR) $< -o $@
DOS_EXTRA += $(DOS_OUT)/IRQLEFT.COM
