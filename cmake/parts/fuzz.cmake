# libFuzzer targets of the ZIP reader with inflate, of the ROM-list loader
# and of the PNG reader. Configure with clang and -DVELT_FUZZ=ON (tests/fuzz/run.sh does).
# They build from the file layer's own sources, with stubs for the rest.
option(VELT_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(VELT_FUZZ)
  set(VELT_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(VELT_FUZZ_COMMON ${CMAKE_SOURCE_DIR}/src/crc32.cpp ${CMAKE_SOURCE_DIR}/src/inflate.cpp
      ${CMAKE_SOURCE_DIR}/src/unzip.cpp ${CMAKE_SOURCE_DIR}/src/log.cpp
      ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_stubs.cpp)
  add_executable(velt_fuzz_zip ${CMAKE_SOURCE_DIR}/tests/fuzz/zip_fuzz.cpp ${VELT_FUZZ_COMMON})
  add_executable(velt_fuzz_romlist ${CMAKE_SOURCE_DIR}/tests/fuzz/romlist_fuzz.cpp ${VELT_FUZZ_COMMON}
                 ${CMAKE_SOURCE_DIR}/src/romload.cpp ${CMAKE_SOURCE_DIR}/src/host/fileio.cpp
                 ${CMAKE_SOURCE_DIR}/src/host/options.cpp ${CMAKE_SOURCE_DIR}/src/host/platform.cpp)
  add_executable(velt_fuzz_png ${CMAKE_SOURCE_DIR}/tests/fuzz/png_fuzz.cpp ${VELT_FUZZ_COMMON}
                 ${CMAKE_SOURCE_DIR}/src/png.cpp)
  foreach(target velt_fuzz_zip velt_fuzz_romlist velt_fuzz_png)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${VELT_FUZZ_FLAGS})
    target_link_options(${target} PRIVATE ${VELT_FUZZ_FLAGS})
  endforeach()
  target_link_libraries(velt_fuzz_romlist PRIVATE PkgConfig::ALLEGRO)
  # The ZIP target checks inflate against zlib's deflate.
  find_package(ZLIB REQUIRED)
  target_link_libraries(velt_fuzz_zip PRIVATE ZLIB::ZLIB)
endif()
