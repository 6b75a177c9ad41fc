# svgaprobe's host tests over the simulated adapter, and its DOSBox runs.
file(GLOB SVGAPROBE_TEST_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/svgaprobe/*_test.cpp)
add_executable(svgaprobe_tests ${SVGAPROBE_TEST_SRC} ${CMAKE_SOURCE_DIR}/tests/svgaprobe/test_main.cpp)
target_link_libraries(svgaprobe_tests PRIVATE svgaprobe_core host_pc PNG::PNG ZLIB::ZLIB GTest::gtest -Wl,--wrap=main)
gtest_discover_tests(svgaprobe_tests DISCOVERY_MODE PRE_TEST)

add_executable(svgaprobe_picture_compare ${CMAKE_SOURCE_DIR}/tests/svgaprobe/picture_compare.cpp)
target_link_libraries(svgaprobe_picture_compare PRIVATE host_pc PNG::PNG ZLIB::ZLIB)

# DOSBox: the DOS programs built from the current sources, then one run per
# emulated machine, each in a network namespace of its own: on DOSBox 0.74
# (svgaprobe_dosbox_MACHINE) and on DOSBox-X (svgaprobe_dosboxx_MACHINE),
# each against the host simulation fed with what that machine's VBE reports.
set(SVGAPROBE_DOS_DIR ${CMAKE_BINARY_DIR}/svgaprobe-dos)
add_test(NAME svgaprobe_dos_build
  COMMAND make -s -C ${CMAKE_SOURCE_DIR} -f tests/dos/svgaprobe/tools.mk DOS_OUT=${SVGAPROBE_DOS_DIR}
          ${SVGAPROBE_DOS_DIR}/SVGAPROB.COM ${SVGAPROBE_DOS_DIR}/VBEDUMP.COM)
set_tests_properties(svgaprobe_dos_build PROPERTIES FIXTURES_SETUP svgaprobe_dos)
foreach(engine dosbox dosbox-x)
  string(REPLACE "-" "" name ${engine})  # in the tests' names: dosbox, dosboxx
  set(label ${name})
  if(engine STREQUAL "dosbox")
    set(label dosbox074)
  endif()
  foreach(machine svga_s3 vesa_oldvbe vesa_nolfb svga_et4000)
    set(compare "")
    if(machine STREQUAL "svga_s3")
      set(compare $<TARGET_FILE:svgaprobe_picture_compare>)
    endif()
    add_test(NAME svgaprobe_${name}_${machine}
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/dos/svgaprobe/dosbox_test.sh ${machine} ${SVGAPROBE_DOS_DIR}
              $<TARGET_FILE:svgaprobe> ${CMAKE_BINARY_DIR}/svgaprobe-${name}/${machine} ${compare})
    # Above run_dosbox.sh's own time limit of a run, which is DOSBox-X's longer.
    set(timeout 400)
    if(engine STREQUAL "dosbox-x")
      set(timeout 900)
    endif()
    set_tests_properties(svgaprobe_${name}_${machine} PROPERTIES FIXTURES_REQUIRED svgaprobe_dos TIMEOUT ${timeout}
                         ENVIRONMENT ENGINE=${engine} LABELS ${label})
    if(engine STREQUAL "dosbox-x" AND machine STREQUAL "vesa_oldvbe")
      # About 75 s (each display-start step waits for a retrace there, see
      # tests/dos/README.md): among the first to start when ctest has no times yet.
      set_tests_properties(svgaprobe_${name}_${machine} PROPERTIES COST 75)
    endif()
  endforeach()
endforeach()
