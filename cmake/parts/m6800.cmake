# 6800/6808 core: the speed benchmark.
if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_m6800_bench ${CMAKE_SOURCE_DIR}/tests/cpu/m6800/m6800_bench.cpp)
  target_link_libraries(velt_m6800_bench PRIVATE velt_core benchmark::benchmark)
endif()
