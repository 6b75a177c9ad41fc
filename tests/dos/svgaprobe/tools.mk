# DOS tools of the svgaprobe DOSBox tests, built with the programs' own rules:
#   make -f tests/dos/svgaprobe/tools.mk DOS_OUT=DIR DIR/VBEDUMP.COM DIR/SVGAPROB.COM
include mk/dos.mk

VBEDUMP_SRC := $(filter-out svgaprobe/main.cpp,$(SVGAPROBE_SRC)) tests/dos/svgaprobe/vbedump.cpp
VBEDUMP_OBJ := $(call dos_obj,$(DOS_PLATFORM_ASM) $(DOS_PLATFORM_SRC) $(VBEDUMP_SRC))

$(DOS_OUT)/VBEDUMP.COM: $(VBEDUMP_OBJ) platform/dos/com.ld
	$(call dos_link,0x1000,$(VBEDUMP_OBJ))

# VBESTEPS (bench/vbesteps.cpp): the time of each step of the graphics phase.
VBESTEPS_SRC := $(filter-out svgaprobe/main.cpp,$(SVGAPROBE_SRC)) bench/vbesteps.cpp
VBESTEPS_OBJ := $(call dos_obj,$(DOS_PLATFORM_ASM) $(DOS_PLATFORM_SRC) $(VBESTEPS_SRC))

$(DOS_OUT)/VBESTEPS.COM: $(VBESTEPS_OBJ) platform/dos/com.ld
	$(call dos_link,0x1000,$(VBESTEPS_OBJ))
