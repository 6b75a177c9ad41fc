# svgaprobe on the host: the display test over the simulated PC with its VBE
# adapter, PIT and PNG pictures. The host start-up code wraps main, as the
# DOS start-up code calls it.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)

file(GLOB SVGAPROBE_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/svgaprobe/*.cpp)
add_library(svgaprobe_core STATIC ${SVGAPROBE_SRC})
target_link_libraries(svgaprobe_core PUBLIC host_pc)

add_executable(svgaprobe ${CMAKE_SOURCE_DIR}/tools/host/svgaprobe_host.cpp)
target_link_libraries(svgaprobe PRIVATE svgaprobe_core host_pc PNG::PNG ZLIB::ZLIB -Wl,--wrap=main)
