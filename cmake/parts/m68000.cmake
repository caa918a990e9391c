# 68000 core: its part of velt-cputest, the CTest case over the shared
# single-instruction data, the assembled fixture programs and the benchmark.
set(VELT_M68000_TESTDATA ${CMAKE_SOURCE_DIR}/../shared/testdata/m68000)

if(TARGET velt-cputest)
  target_sources(velt-cputest PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/cputest/m68000_runner.cpp
    ${CMAKE_SOURCE_DIR}/tools/cputest/m68000_memory.cpp)
  if(VELT_TESTS AND EXISTS ${VELT_M68000_TESTDATA})
    add_test(NAME m68000_cputest COMMAND velt-cputest --cpu m68000 ${VELT_M68000_TESTDATA})
  endif()
endif()

if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_m68000_bench ${CMAKE_SOURCE_DIR}/tests/cpu/m68000/m68000_bench.cpp)
  target_link_libraries(velt_m68000_bench PRIVATE velt_core benchmark::benchmark)
endif()
