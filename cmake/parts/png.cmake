# The PNG reader's fixtures, written by a Python script at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELT_PNG_FIXTURES ${CMAKE_BINARY_DIR}/fixtures/png)
add_custom_command(
  OUTPUT ${VELT_PNG_FIXTURES}/png_fixtures.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELT_PNG_FIXTURES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fixtures/png/make_png_fixtures.py ${VELT_PNG_FIXTURES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/png/make_png_fixtures.py
  COMMENT "Making the PNG fixtures")
add_custom_target(velt_png_fixtures DEPENDS ${VELT_PNG_FIXTURES}/png_fixtures.h)

if(VELT_TESTS)
  add_dependencies(velt_tests velt_png_fixtures)
endif()
