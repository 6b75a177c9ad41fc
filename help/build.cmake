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

# hlptest_script: the host twin of the DOS help test program HLPTEST.COM.
add_executable(hlptest_script tools/help/hlptest_host.cpp tools/help/hlptest_run.cpp)
target_link_libraries(hlptest_script PRIVATE vsmodem_core key_script_host)

# The help viewer in DOSBox (HLPTEST.COM) against hlptest_script, in a network
# namespace of its own (tests/dos/dosrun).
set(DOS_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/dos CACHE PATH "Output folder of the DOS build (mk/dos.mk DOS_OUT)")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME dos_help
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_help
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/dos)
set_tests_properties(dos_help PROPERTIES
  ENVIRONMENT "DOSRUN_TOOLS=${DOS_BUILD_DIR};HLPTEST_SCRIPT=$<TARGET_FILE:hlptest_script>;PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 540 LABELS dosbox074)  # a net above the runs' own limits (tests/dos/build.cmake)
