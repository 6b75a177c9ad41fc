# Host programs that measure figures for make bench (bench/*.sh runs them).

# Bank switches of svgaprobe's 640 x 480 pattern on the simulated adapter.
add_executable(bench_bank_switches ${CMAKE_CURRENT_LIST_DIR}/bank_switches.cpp)
target_link_libraries(bench_bank_switches PRIVATE svgaprobe_core host_pc)
