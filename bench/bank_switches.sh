#!/bin/sh
# Bank window moves of svgaprobe's 640 x 480 line pattern (host build).
exec build/host/bench_bank_switches
