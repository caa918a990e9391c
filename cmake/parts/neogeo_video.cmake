# Neo-Geo picture: the frame and sprite-line benchmark on synthetic video RAM.
if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_neogeo_video_bench ${CMAKE_SOURCE_DIR}/tests/bench/neogeo_video_bench.cpp)
  target_include_directories(velt_neogeo_video_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/bench)
  target_link_libraries(velt_neogeo_video_bench PRIVATE velt_core benchmark::benchmark)
endif()

# The whole machine on the test cartridge's benchmark sets.
if(VELT_BENCH AND TARGET velt_neogeo_fixtures)
  add_executable(velt_neogeo_machine_bench ${CMAKE_SOURCE_DIR}/tests/bench/neogeo_machine_bench.cpp)
  add_dependencies(velt_neogeo_machine_bench velt_neogeo_fixtures)
  target_compile_definitions(velt_neogeo_machine_bench PRIVATE
                             VELT_NEOGEO_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures/neogeo")
  target_link_libraries(velt_neogeo_machine_bench PRIVATE velt_core benchmark::benchmark)
endif()
