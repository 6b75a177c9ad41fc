# The host launcher's telephone line and stand-in game (tools/vsiege): a
# Hayes modem on loopback TCP and the game the simulated DOS runs.
add_library(vsiege_host STATIC
  ${CMAKE_SOURCE_DIR}/tools/vsiege/standin.cpp
  ${CMAKE_SOURCE_DIR}/tools/vsiege/host_line.cpp)
target_link_libraries(vsiege_host PUBLIC host_pc)
target_link_libraries(vsmodem PRIVATE vsiege_host)
target_link_libraries(vsmodem_script PRIVATE vsiege_host)
target_link_libraries(vsmodem_tests PRIVATE vsiege_host)
