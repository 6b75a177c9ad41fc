# The players' package (make dist): the text checks of mk/dist.py, and the
# archive make dist wrote, read back with Info-ZIP's unzip.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME dist_package
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_dist
         WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(dist_package PROPERTIES
  ENVIRONMENT "DIST_ZIP=${CMAKE_SOURCE_DIR}/build/dist/VSMODEM.ZIP;PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 60)
