# Neo-Geo picture: the frame and sprite-line benchmark on synthetic video RAM.
if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_neogeo_video_bench ${CMAKE_SOURCE_DIR}/tests/bench/neogeo_video_bench.cpp)
  target_include_directories(velt_neogeo_video_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/bench)
  target_link_libraries(velt_neogeo_video_bench PRIVATE velt_core benchmark::benchmark)
endif()
