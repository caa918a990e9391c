# Memory system: the accessor benchmark.
if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_memory_bench ${CMAKE_SOURCE_DIR}/tests/bench/memory_bench.cpp)
  target_link_libraries(velt_memory_bench PRIVATE velt_core benchmark::benchmark)
endif()
