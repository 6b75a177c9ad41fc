# The help subsystem's host tools and build steps.

# hlpview FILE: the help viewer on any help file, in the terminal.
add_executable(hlpview tools/hlpview.cpp)
target_link_libraries(hlpview PRIVATE vsmodem_core host_terminal)

# The shipped help file, built from its readable source for the tests.
set(VSMODEM_HLP ${CMAKE_BINARY_DIR}/vsmodem.hlp)
add_custom_command(OUTPUT ${VSMODEM_HLP}
  COMMAND sh ${CMAKE_SOURCE_DIR}/docs/help/build_hlp.sh ${CMAKE_SOURCE_DIR}/docs/help/vsmodem.txt ${VSMODEM_HLP}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/help/vsmodem.txt ${CMAKE_SOURCE_DIR}/docs/help/build_hlp.sh)
add_custom_target(vsmodem_hlp ALL DEPENDS ${VSMODEM_HLP})
add_dependencies(vsmodem_tests vsmodem_hlp)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tests/vsmodem/help_shipped_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS VSMODEM_HLP="${VSMODEM_HLP}")
