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

# Fixture programs: tests/fixtures/m68000/*.s, assembled, linked at address 0
# and turned into flat binaries.
find_program(VELT_M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(VELT_M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(VELT_M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
set(VELT_M68000_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/m68000)
file(MAKE_DIRECTORY ${VELT_M68000_FIXTURE_DIR})
file(GLOB VELT_M68000_ASM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/m68000/*.s)
set(VELT_M68000_FIXTURES)
foreach(source ${VELT_M68000_ASM_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(object ${VELT_M68000_FIXTURE_DIR}/${name}.o)
  set(linked ${VELT_M68000_FIXTURE_DIR}/${name}.elf)
  set(output ${VELT_M68000_FIXTURE_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${VELT_M68K_AS} -m68000 -o ${object} ${source}
                     COMMAND ${VELT_M68K_LD} -Ttext=0 -e 0 -o ${linked} ${object}
                     COMMAND ${VELT_M68K_OBJCOPY} -O binary ${linked} ${output}
                     DEPENDS ${source}
                     COMMENT "Assembling 68000 fixture ${name}")
  list(APPEND VELT_M68000_FIXTURES ${output})
endforeach()
add_custom_target(velt_m68000_fixtures ALL DEPENDS ${VELT_M68000_FIXTURES})
if(VELT_TESTS)
  add_dependencies(velt_tests velt_m68000_fixtures)
  target_compile_definitions(velt_tests PRIVATE VELT_M68000_FIXTURE_DIR="${VELT_M68000_FIXTURE_DIR}")
endif()
