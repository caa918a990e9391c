# Z80 core: fixtures assembled with z80asm, the CTest cases of velt-cputest
# (public single-instruction data and a CP/M program) and the benchmark.
find_program(VELT_Z80ASM z80asm REQUIRED)
set(VELT_Z80_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/z80)
file(MAKE_DIRECTORY ${VELT_Z80_FIXTURE_DIR})
file(GLOB VELT_Z80_ASM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/z80/*.asm)
set(VELT_Z80_FIXTURES)
foreach(source ${VELT_Z80_ASM_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(output ${VELT_Z80_FIXTURE_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${VELT_Z80ASM} -o ${output} ${source}
                     DEPENDS ${source}
                     COMMENT "Assembling Z80 fixture ${name}")
  list(APPEND VELT_Z80_FIXTURES ${output})
endforeach()
add_custom_target(velt_z80_fixtures ALL DEPENDS ${VELT_Z80_FIXTURES})

if(VELT_TESTS)
  add_dependencies(velt_tests velt_z80_fixtures)
  target_compile_definitions(velt_tests PRIVATE VELT_Z80_FIXTURE_DIR="${VELT_Z80_FIXTURE_DIR}")
  if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/testdata/z80)
    add_test(NAME z80_cputest_data
             COMMAND velt-cputest --cpu z80 ${CMAKE_SOURCE_DIR}/../shared/testdata/z80)
  endif()
  # The runner itself: a failing test fails the case; a broken file is reported.
  add_test(NAME z80_cputest_reports_failure
           COMMAND velt-cputest ${CMAKE_SOURCE_DIR}/tests/fixtures/cputest/z80_wrong.json)
  set_tests_properties(z80_cputest_reports_failure PROPERTIES WILL_FAIL TRUE)
  add_test(NAME z80_cputest_truncated_file
           COMMAND velt-cputest --cpu z80 ${CMAKE_SOURCE_DIR}/tests/fixtures/cputest/z80_truncated.json)
  set_tests_properties(z80_cputest_truncated_file PROPERTIES PASS_REGULAR_EXPRESSION "expected member name")
  add_test(NAME z80_cputest_cpm COMMAND velt-cputest --cpm ${VELT_Z80_FIXTURE_DIR}/cpmcheck.bin)
  set_tests_properties(z80_cputest_cpm PROPERTIES
                       PASS_REGULAR_EXPRESSION "VELT Z80 check\r?\nOK"
                       FAIL_REGULAR_EXPRESSION "FAILED")
endif()

if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_z80_bench ${CMAKE_SOURCE_DIR}/tests/cpu/z80/z80_bench.cpp)
  target_link_libraries(velt_z80_bench PRIVATE velt_core benchmark::benchmark)
endif()
