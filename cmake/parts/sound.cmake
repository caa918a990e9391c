# Sound system: the SSG renderer and per-frame sound update benchmark.
if(VELT_BENCH AND TARGET velt_test_support)
  find_package(benchmark REQUIRED)
  add_executable(velt_sound_bench ${CMAKE_SOURCE_DIR}/tests/bench/sound_bench.cpp)
  target_link_libraries(velt_sound_bench PRIVATE velt_test_support benchmark::benchmark)
endif()
# The other sound chips' renderers.
if(VELT_BENCH AND TARGET velt_test_support)
  add_executable(velt_sound_chips_bench ${CMAKE_SOURCE_DIR}/tests/bench/sound_chips_bench.cpp)
  target_link_libraries(velt_sound_chips_bench PRIVATE velt_test_support benchmark::benchmark)
endif()
