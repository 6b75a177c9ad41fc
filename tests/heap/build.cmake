# The DOS build's heap (platform/dos/heap.cpp), run on the host over the
# simulated PC's DOS memory arena, alone and under the help loader. Linked
# before host_pc, so the DOS heap stands in for the host one.
add_executable(dos_heap_tests
  ${CMAKE_CURRENT_LIST_DIR}/dos_heap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_titles_test.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos/heap.cpp
  ${CMAKE_SOURCE_DIR}/help/help_file.cpp
  ${CMAKE_SOURCE_DIR}/console/screen.cpp
  ${CMAKE_SOURCE_DIR}/console/keyboard.cpp)
target_link_libraries(dos_heap_tests PRIVATE host_pc GTest::gtest GTest::gtest_main)
gtest_discover_tests(dos_heap_tests DISCOVERY_MODE PRE_TEST)
