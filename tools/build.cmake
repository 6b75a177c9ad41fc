# Host tools: the key scripts, the launcher's host twin of the DOS runs, and
# the host launcher's telephone line and stand-in game.

# The key script parser, the capture writer and the script driver for the
# simulated PC; any host program that replays a key script links this.
add_library(key_script_host STATIC
  ${CMAKE_SOURCE_DIR}/tools/script/keyscript.cpp
  ${CMAKE_SOURCE_DIR}/tools/script/script_host.cpp)
target_link_libraries(key_script_host PUBLIC host_pc)

# The launcher's main on the simulated PC, fed from a key script.
add_executable(vsmodem_script ${CMAKE_SOURCE_DIR}/tools/host/vsmodem_script.cpp)
target_link_libraries(vsmodem_script PRIVATE vsmodem_core key_script_host -Wl,--wrap=main)

# The host launcher's telephone line and stand-in game (tools/vsiege): a
# Hayes modem on loopback TCP and the game the simulated DOS runs.
add_library(vsiege_host STATIC
  ${CMAKE_SOURCE_DIR}/tools/vsiege/standin.cpp
  ${CMAKE_SOURCE_DIR}/tools/vsiege/host_line.cpp)
target_link_libraries(vsiege_host PUBLIC host_pc)
target_link_libraries(vsmodem PRIVATE vsiege_host)
target_link_libraries(vsmodem_script PRIVATE vsiege_host)
target_link_libraries(vsmodem_tests PRIVATE vsiege_host)
