# The terminal front end: tests of its tables, and a demonstration program
# that shows a colour and character chart and echoes keys in a terminal.
add_executable(terminal_tests ${CMAKE_CURRENT_LIST_DIR}/term_map_test.cpp)
target_link_libraries(terminal_tests PRIVATE host_terminal GTest::gtest GTest::gtest_main)
gtest_discover_tests(terminal_tests DISCOVERY_MODE PRE_TEST)

add_executable(term_demo ${CMAKE_CURRENT_LIST_DIR}/term_demo.cpp)
target_link_libraries(term_demo PRIVATE host_terminal)
