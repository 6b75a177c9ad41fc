# Key scripts and screen captures on the host, the host twin of the DOS runs,
# and the end-to-end tests that run the DOS programs in DOSBox.

# The key script parser, the capture writer and the script driver for the
# simulated PC; any host program that replays a key script links this.
add_library(key_script_host STATIC
  ${CMAKE_SOURCE_DIR}/tools/script/keyscript.cpp
  ${CMAKE_SOURCE_DIR}/tools/script/script_host.cpp)
target_link_libraries(key_script_host PUBLIC host_pc)

# The launcher's main on the simulated PC, fed from a key script.
add_executable(vsmodem_script ${CMAKE_SOURCE_DIR}/platform/host/entry/script_host.cpp)
target_link_libraries(vsmodem_script PRIVATE vsmodem_core key_script_host -Wl,--wrap=main)

# Where the DOS build put the programs and the test tools.
set(DOS_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/dos CACHE PATH "Output folder of the DOS build (mk/dos.mk DOS_OUT)")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(key_script_tests ${CMAKE_CURRENT_LIST_DIR}/keyscript_test.cpp)
target_link_libraries(key_script_tests PRIVATE key_script_host GTest::gtest GTest::gtest_main)
gtest_discover_tests(key_script_tests DISCOVERY_MODE PRE_TEST)

# End-to-end runs in DOSBox (each in a network namespace of its own, see dosrun).
foreach(group harness vsmodem serial)
  add_test(NAME dos_${group}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v test_${group}
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(dos_${group} PROPERTIES
    ENVIRONMENT "DOSRUN_TOOLS=${DOS_BUILD_DIR};VSMODEM_SCRIPT=$<TARGET_FILE:vsmodem_script>;PYTHONDONTWRITEBYTECODE=1"
    TIMEOUT 120)
endforeach()
