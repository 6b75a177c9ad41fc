# The text checks of mk/dist.py, which make dist runs before it zips the
# players' package (the package itself: tests/dos/test_install.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME dist_checks
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_dist
         WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(dist_checks PROPERTIES
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 60)

# Every message of the launcher's error boxes, read from its sources, is
# explained in README.TXT and in the help source.
add_test(NAME dist_messages
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_messages
         WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(dist_messages PROPERTIES
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 60)
