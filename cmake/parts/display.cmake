# Host display: the tests that open a real window (under Xvfb) and the
# benchmark of drawing and presenting a frame.
if(VELT_TESTS)
  velt_add_display_test(display_x11 "DisplayX11.*")
  # Starts an X server of its own and kills it under a running picture.
  add_test(NAME display_lost COMMAND velt_tests --gtest_filter=DisplayLost.*)
endif()

if(VELT_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(velt_display_bench ${CMAKE_SOURCE_DIR}/tests/bench/display_bench.cpp)
  target_link_libraries(velt_display_bench PRIVATE velt_core benchmark::benchmark)
endif()
