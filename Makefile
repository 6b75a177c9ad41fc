# vsmodem and svgaprobe: both targets, the terminal run and every test.
#
#   make run    the launcher in this terminal (host build), in run/
#   make test   both targets and every test, the DOSBox runs included
#   make host   the host build only (build/host)
#   make dos    the DOS programs only (build/dos)
#   make dist   the players' package, build/dist/VSMOD105.ZIP (named after the version)
#   make bench  every figure the project measures, into build/bench.md
#   make fuzz   the fuzz targets of the file readers, for FUZZ_SECONDS each
#
# Each target first installs the Debian packages it needs and lacks.

.PHONY: all host dos run test deps-host deps-dos dist bench clean
all: host dos

JOBS ?= $(shell nproc)

# A warning in the project's own code stops the build, on the host and for
# DOS alike, so that CI (make test) keeps it warning-free; WERROR=0 lets
# warnings through while editing.
WERROR ?= 1

deps-host:
	@sh mk/deps.sh host
deps-dos:
	@sh mk/deps.sh dos

host: deps-host
	@cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Debug \
	    -DWARNINGS_AS_ERRORS=$(if $(filter 1,$(WERROR)),ON,OFF) >/dev/null
	@cmake --build build/host -j $(JOBS)

include mk/dos.mk

dos: deps-dos
	@$(MAKE) --no-print-directory $(DOS_PROGRAMS) $(DOS_EXTRA)

# RUN_DIR: the folder the launcher runs in; RUN_ARGS: its options (README).
RUN_DIR ?= run
RUN_ARGS ?=
run: host
	@mkdir -p $(RUN_DIR)
	@$(MAKE) --no-print-directory run-files RUN_DIR=$(RUN_DIR)
	@# vsmodem ends with status 1 on every path, a normal exit included.
	@cd $(RUN_DIR) && { $(CURDIR)/build/host/vsmodem $(RUN_ARGS) || [ $$? -eq 1 ]; }

# Files the launcher finds beside it: its help file and the game.
run-files: $(RUN_DIR)/vsmodem.hlp $(RUN_DIR)/vsiege.com

# The help file, built from its readable source.
$(RUN_DIR)/vsmodem.hlp: docs/help/vsmodem.txt docs/help/build_hlp.sh
	@mkdir -p $(RUN_DIR)
	@sh docs/help/build_hlp.sh $< $@

# The game's file: the host run's simulated DOS runs the stand-in game
# (tools/vsiege) in its place; the file only has to be there to be found.
$(RUN_DIR)/vsiege.com:
	@mkdir -p $(RUN_DIR)
	@echo "stand-in for the game in the host run (tools/vsiege/standin.h)" > $@

# The players' package: the programs, the help file and the texts of
# docs/dist, checked and zipped with fixed dates in a fixed order. Its name
# carries the launcher's version, read from the title it shows
# (mk/version.sh): VSMOD105.ZIP for 1.05. Read when the package is made, so
# that the other targets build whatever the title says meanwhile.
DIST_FILES := $(DOS_OUT)/VSMODEM.COM $(DOS_OUT)/VSMODEM.HLP $(DOS_OUT)/SVGAPROB.COM \
    docs/dist/README.TXT docs/dist/FILE_ID.DIZ docs/dist/DOSBOX.CFG
dist: dos
	@sh mk/deps.sh dist
	@rm -f build/dist/*.ZIP
	@version=$$(sh mk/version.sh) && zip=build/dist/$$(sh mk/version.sh zip) && \
	  python3 mk/dist.py --version $$version $$zip $(DIST_FILES) && \
	  echo "$$zip: $$(stat -c %s $$zip) bytes"

# Every figure of bench/*.sh in one table, also written to build/bench.md.
# The scripts run what the tests run (DOSBox, the fuzz targets, python3-unicorn).
bench: host dos
	@sh mk/deps.sh test
	@sh mk/bench.sh build/bench.md

# The emulator tests wait more than they compute (modem rings, key timing,
# display frames), so ctest runs twice as many tests as there are cores.
TEST_JOBS ?= $(shell echo $$(($(JOBS) * 2)))
test: host dos dist
	@sh mk/deps.sh test
	@cd build/host && ctest --output-on-failure -j $(TEST_JOBS)

# The fuzz targets of the file readers, side by side for FUZZ_SECONDS (make test runs them briefly).
.PHONY: fuzz
FUZZ_SECONDS ?= 600
fuzz:
	@sh mk/deps.sh test
	@sh tests/fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
