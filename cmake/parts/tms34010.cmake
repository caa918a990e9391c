# TMS34010 core: the benchmark.
if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_tms34010_bench ${CMAKE_SOURCE_DIR}/tests/cpu/tms34010/tms34010_bench.cpp)
  target_link_libraries(velt_tms34010_bench PRIVATE velt_core benchmark::benchmark)
endif()
