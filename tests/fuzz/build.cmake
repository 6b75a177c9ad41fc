# A short fuzz run of every reader, as part of the tests; `make fuzz` runs longer.
add_test(NAME fuzz_short COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run.sh 15)
set_tests_properties(fuzz_short PROPERTIES TIMEOUT 600 ENVIRONMENT "FUZZ_OUT=${CMAKE_BINARY_DIR}/fuzz")
