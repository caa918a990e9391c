# Input devices and audio output: keys typed into a real window, and the
# benchmarks of the per-frame input computation and audio update.
if(VELT_TESTS)
  velt_add_display_test(input_display_keys "InputDisplay.*")
endif()

if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_input_bench tests/bench/input_bench.cpp)
  target_link_libraries(velt_input_bench PRIVATE velt_core benchmark::benchmark)
endif()
