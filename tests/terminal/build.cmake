# The terminal front end: tests of its tables, and a demonstration program
# that shows a colour and character chart and echoes keys in a terminal.
add_executable(terminal_tests ${CMAKE_CURRENT_LIST_DIR}/term_map_test.cpp)
target_link_libraries(terminal_tests PRIVATE host_terminal GTest::gtest GTest::gtest_main)
gtest_discover_tests(terminal_tests DISCOVERY_MODE PRE_TEST)

add_executable(term_demo ${CMAKE_CURRENT_LIST_DIR}/term_demo.cpp)
target_link_libraries(term_demo PRIVATE host_terminal)

# Keys typed on a pseudo-terminal under several TERM names.
add_executable(term_keylog ${CMAKE_CURRENT_LIST_DIR}/term_keylog.cpp)
target_link_libraries(term_keylog PRIVATE host_terminal)
add_executable(terminal_key_tests ${CMAKE_CURRENT_LIST_DIR}/term_keys_test.cpp)
target_compile_definitions(terminal_key_tests PRIVATE TERM_KEYLOG="$<TARGET_FILE:term_keylog>")
target_link_libraries(terminal_key_tests PRIVATE GTest::gtest GTest::gtest_main util)
add_dependencies(terminal_key_tests term_keylog)
gtest_discover_tests(terminal_key_tests DISCOVERY_MODE PRE_TEST)
