# The key scripts' tests, and the end-to-end tests that run the DOS programs
# in DOSBox against their host twin (vsmodem_script, tools/build.cmake).

# Where the DOS build put the programs and the test tools.
set(DOS_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/dos CACHE PATH "Output folder of the DOS build (mk/dos.mk DOS_OUT)")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(key_script_tests ${CMAKE_CURRENT_LIST_DIR}/keyscript_test.cpp)
target_link_libraries(key_script_tests PRIVATE key_script_host GTest::gtest GTest::gtest_main)
gtest_discover_tests(key_script_tests DISCOVERY_MODE PRE_TEST)

# End-to-end runs in DOSBox (each in a network namespace of its own, see dosrun):
# the unittest module test_NAME as the test dos_NAME, given the DOS build, the
# launcher's host twin and any further NAME=VALUE of ARGN in its environment.
function(add_dos_test name timeout)
  add_test(NAME dos_${name}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v test_${name}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/dos)
  set(env "DOSRUN_TOOLS=${DOS_BUILD_DIR}" "VSMODEM_SCRIPT=$<TARGET_FILE:vsmodem_script>" ${ARGN}
      "PYTHONDONTWRITEBYTECODE=1")
  set_tests_properties(dos_${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
endfunction()

foreach(group harness vsmodem serial)
  add_dos_test(${group} 120)
endforeach()

# Sessions over DOSBox's emulated modem, two machines calling each other.
add_dos_test(session 300)

# Sessions after one that failed on its channel, with a scripted modem on the
# null-modem wire.
add_dos_test(recovery 300)

# The players' package (make dist) installed and run in DOSBox as a player would;
# its name carries the launcher's version (mk/version.sh).
execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/mk/version.sh zip OUTPUT_VARIABLE DIST_ZIP_NAME
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/widgets/frame.cpp)
add_dos_test(install 240 "DIST_ZIP=${CMAKE_SOURCE_DIR}/build/dist/${DIST_ZIP_NAME}")
