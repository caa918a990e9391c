# YM2610: the renderer benchmark (FM, ADPCM-A, Delta-T, register writes).
if(VELT_BENCH AND TARGET velt_test_support)
  find_package(benchmark REQUIRED)
  add_executable(velt_ym2610_bench ${CMAKE_SOURCE_DIR}/tests/bench/ym2610_bench.cpp)
  target_link_libraries(velt_ym2610_bench PRIVATE velt_test_support benchmark::benchmark)
endif()
