# vsmodem and svgaprobe: both targets, the terminal run and every test.
#
#   make run    the launcher in this terminal (host build), in run/
#   make test   both targets and every test, the DOSBox runs included
#   make host   the host build only (build/host)
#   make dos    the DOS programs only (build/dos)
#
# Each target first installs the Debian packages it needs and lacks.

.PHONY: all host dos run test deps-host deps-dos clean
all: host dos

JOBS ?= $(shell nproc)

deps-host:
	@sh mk/deps.sh host
deps-dos:
	@sh mk/deps.sh dos

host: deps-host
	@cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build/host -j $(JOBS)

include mk/dos.mk

dos: deps-dos
	@$(MAKE) --no-print-directory $(DOS_PROGRAMS) $(DOS_EXTRA)

run: host
	@mkdir -p run
	@$(MAKE) --no-print-directory run-files
	@# vsmodem ends with status 1 on every path, a normal exit included.
	@cd run && { ../build/host/vsmodem || [ $$? -eq 1 ]; }

# Files the launcher finds beside it; later steps add theirs.
run-files: run/vsmodem.hlp

# The help file, built from its readable source.
run/vsmodem.hlp: docs/help/vsmodem.txt docs/help/build_hlp.sh
	@mkdir -p run
	@sh docs/help/build_hlp.sh $< $@

test: host dos
	@sh mk/deps.sh test
	@cd build/host && ctest --output-on-failure -j $(JOBS)

# The fuzz targets of the file readers, side by side for FUZZ_SECONDS (make test runs them briefly).
.PHONY: fuzz
FUZZ_SECONDS ?= 600
fuzz:
	@sh mk/deps.sh test
	@sh tests/fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
