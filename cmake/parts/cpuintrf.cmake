# Processor interface: the scheduling-overhead benchmark (toy processors).
if(VELT_BENCH AND TARGET velt_test_support)
  find_package(benchmark REQUIRED)
  add_executable(velt_cpuintrf_bench ${CMAKE_SOURCE_DIR}/tests/bench/cpuintrf_bench.cpp)
  target_link_libraries(velt_cpuintrf_bench PRIVATE velt_test_support benchmark::benchmark)
endif()
