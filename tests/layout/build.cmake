# The include rules of README.md ("Include rules"), checked on every
# #include of the tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME include_rules
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/include_rules.py ${CMAKE_SOURCE_DIR})
set_tests_properties(include_rules PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1" TIMEOUT 60)
