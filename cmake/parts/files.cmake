# Game files, archives and ROM loading: the fixtures of their tests (made by
# a Python script at build time) and the inflate / ROM-set loading benchmark.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELT_FILE_FIXTURES ${CMAKE_BINARY_DIR}/fixtures/files)
add_custom_command(
  OUTPUT ${VELT_FILE_FIXTURES}/fixtures.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELT_FILE_FIXTURES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fixtures/files/make_fixtures.py ${VELT_FILE_FIXTURES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/files/make_fixtures.py
  COMMENT "Making the file and archive fixtures")
add_custom_target(velt_file_fixtures DEPENDS ${VELT_FILE_FIXTURES}/fixtures.h)

if(VELT_TESTS)
  add_dependencies(velt_tests velt_file_fixtures)
  target_include_directories(velt_tests PRIVATE ${CMAKE_BINARY_DIR}/fixtures)
endif()

if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  find_package(ZLIB REQUIRED)
  add_executable(velt_files_bench ${CMAKE_SOURCE_DIR}/tests/bench/files_bench.cpp)
  add_dependencies(velt_files_bench velt_file_fixtures)
  target_include_directories(velt_files_bench PRIVATE ${CMAKE_BINARY_DIR}/fixtures)
  target_compile_definitions(velt_files_bench PRIVATE VELT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(velt_files_bench PRIVATE velt_core benchmark::benchmark ZLIB::ZLIB)
endif()
