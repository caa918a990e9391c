# Graphics: the element-drawing benchmark (a full screen of 8x8 and 16x16
# elements).
if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_gfx_bench ${CMAKE_SOURCE_DIR}/tests/bench/gfx_bench.cpp)
  target_link_libraries(velt_gfx_bench PRIVATE velt_core benchmark::benchmark)
endif()
