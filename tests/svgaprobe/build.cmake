# svgaprobe's host tests over the simulated adapter, and its DOSBox runs.
file(GLOB SVGAPROBE_TEST_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/svgaprobe/*_test.cpp)
add_executable(svgaprobe_tests ${SVGAPROBE_TEST_SRC} ${CMAKE_SOURCE_DIR}/tests/svgaprobe/test_main.cpp)
target_link_libraries(svgaprobe_tests PRIVATE svgaprobe_core host_pc PNG::PNG ZLIB::ZLIB GTest::gtest -Wl,--wrap=main)
gtest_discover_tests(svgaprobe_tests DISCOVERY_MODE PRE_TEST)
