# velt-cputest: runs public single-instruction test sets and CP/M programs
# through the real processor cores. The 68000 part (tools/cputest/m68000*.cpp)
# is added by its own fragment with target_sources(velt-cputest ...); this
# fragment sorts before it.
find_package(ZLIB REQUIRED)
file(GLOB VELT_CPUTEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/cputest/*.cpp)
list(FILTER VELT_CPUTEST_SOURCES EXCLUDE REGEX "/m68000[^/]*$")
add_executable(velt-cputest ${VELT_CPUTEST_SOURCES})
target_include_directories(velt-cputest PRIVATE ${CMAKE_SOURCE_DIR}/tools/cputest)
target_link_libraries(velt-cputest PRIVATE velt_core ZLIB::ZLIB)
