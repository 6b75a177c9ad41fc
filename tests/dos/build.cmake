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
# launcher's host twin and the NAME=VALUE of ENV in its environment.
#   add_dos_test(NAME TIMEOUT [DOSBOX_X] [COST SECONDS] [TESTS unittest names ...] [ENV NAME=VALUE ...])
# DOSBOX_X: the same tests on DOSBox-X (dosrun --engine dosbox-x), as
# dos_NAME_dosboxx; those that need what it lacks skip (dostest.dosbox_only).
# TESTS: these unittest names (test_NAME.Class, ...) instead of the whole module.
# COST: about how long it runs; ctest -j starts the longest first when it has
# no times of its own yet (a fresh build), so that they do not end the run late.
# Labels: dosbox074 or dosboxx, after the emulator (ctest -L dosboxx).
function(add_dos_test name timeout)
  cmake_parse_arguments(PARSE_ARGV 2 arg "DOSBOX_X" "COST" "TESTS;ENV")
  if(NOT arg_TESTS)
    set(arg_TESTS test_${name})
  endif()
  set(test dos_${name})
  set(engine dosbox)
  set(label dosbox074)
  if(arg_DOSBOX_X)
    set(test dos_${name}_dosboxx)
    set(engine dosbox-x)
    set(label dosboxx)
  endif()
  add_test(NAME ${test}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v ${arg_TESTS}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/dos)
  set(env "DOSRUN_TOOLS=${DOS_BUILD_DIR}" "DOSRUN_ENGINE=${engine}" "VSMODEM_SCRIPT=$<TARGET_FILE:vsmodem_script>"
      ${arg_ENV} "PYTHONDONTWRITEBYTECODE=1")
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS ${label})
  if(arg_COST)
    set_tests_properties(${test} PROPERTIES COST ${arg_COST})
  endif()
endfunction()

# The serial interrupt's entry stub of VSMODEM.COM run instruction by
# instruction in an emulated 386 against a UART and the 8259s of a real PC
# (test_irq_stub.py). python3-unicorn is a Debian package: Debian's python3
# has it, whatever other python3 comes first on PATH.
find_program(DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME dos_irq_stub
         COMMAND ${DEBIAN_PYTHON3} -m unittest -v test_irq_stub
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/dos)
set_tests_properties(dos_irq_stub PROPERTIES
  ENVIRONMENT "DOSRUN_TOOLS=${DOS_BUILD_DIR};PYTHONDONTWRITEBYTECODE=1" TIMEOUT 120 LABELS emulated386)

# Each run has a time limit of its own, from its work (dosrun); a module's
# TIMEOUT is only the net above all its runs, set for a machine that runs them
# several times slower when it is busy.
foreach(group harness vsmodem serial)
  add_dos_test(${group} 360)
endforeach()

# On DOSBox-X: the harness, the launcher's key scripts and configuration files,
# and the help viewer against its host twin (dos_help is help/build.cmake's).
foreach(group harness vsmodem)
  add_dos_test(${group} 540 DOSBOX_X)
endforeach()
add_dos_test(help 540 DOSBOX_X ENV "HLPTEST_SCRIPT=$<TARGET_FILE:hlptest_script>")

# Sessions over DOSBox's emulated modem, two machines calling each other.
add_dos_test(session 900 COST 105)

# The direct link: two machines on DOSBox's null-modem wire, far ends that
# are no launcher, and two host twins on the host's TCP null-modem.
add_dos_test(direct 900 COST 70)

# Sessions after one that failed on its channel, with a scripted modem on the
# null-modem wire.
add_dos_test(recovery 900 COST 60)

# The players' package (make dist) installed and run in DOSBox as a player would;
# its name carries the launcher's version (mk/version.sh).
execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/mk/version.sh zip OUTPUT_VARIABLE DIST_ZIP_NAME
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/widgets/frame.cpp)
add_dos_test(install 600 COST 34 ENV "DIST_ZIP=${CMAKE_SOURCE_DIR}/build/dist/${DIST_ZIP_NAME}")
# On DOSBox-X, the installed package alone (the package's own checks need no emulator).
add_dos_test(install 600 DOSBOX_X TESTS test_install.InstallTest
             ENV "DIST_ZIP=${CMAKE_SOURCE_DIR}/build/dist/${DIST_ZIP_NAME}")
