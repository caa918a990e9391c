# The Neo-Geo test cartridge: the 68000 program and BIOS and the Z80 sound
# program assembled, then make_cart.py adds the graphics, samples and the
# second program ROM and writes the ROM sets and their "neogeo.drv" entries
# into fixtures/neogeo (roms/fixtst, roms/fixtst2, neogeo.drv).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELT_Z80ASM z80asm REQUIRED)
set(VELT_NEOGEO_SOURCE ${CMAKE_SOURCE_DIR}/tests/fixtures/neogeo)
set(VELT_NEOGEO_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/neogeo)
set(VELT_NEOGEO_WORK ${VELT_NEOGEO_FIXTURE_DIR}/build)
file(MAKE_DIRECTORY ${VELT_NEOGEO_WORK})
set(generator ${VELT_NEOGEO_SOURCE}/make_cart.py)

add_custom_command(OUTPUT ${VELT_NEOGEO_WORK}/cart_data.s
                   COMMAND Python3::Interpreter ${generator} data ${VELT_NEOGEO_WORK}/cart_data.s
                   DEPENDS ${generator}
                   COMMENT "Writing the test cartridge's palette")
add_custom_command(OUTPUT ${VELT_NEOGEO_WORK}/cart.bin
                   COMMAND ${VELT_M68K_AS} -m68000 -I ${VELT_NEOGEO_WORK} -o ${VELT_NEOGEO_WORK}/cart.o
                           ${VELT_NEOGEO_SOURCE}/cart.s
                   COMMAND ${VELT_M68K_LD} -Ttext=0 -e 0 -o ${VELT_NEOGEO_WORK}/cart.elf ${VELT_NEOGEO_WORK}/cart.o
                   COMMAND ${VELT_M68K_OBJCOPY} -O binary ${VELT_NEOGEO_WORK}/cart.elf ${VELT_NEOGEO_WORK}/cart.bin
                   DEPENDS ${VELT_NEOGEO_SOURCE}/cart.s ${VELT_NEOGEO_WORK}/cart_data.s
                   COMMENT "Assembling the test cartridge's 68000 program")
add_custom_command(OUTPUT ${VELT_NEOGEO_WORK}/bios.bin
                   COMMAND ${VELT_M68K_AS} -m68000 -o ${VELT_NEOGEO_WORK}/bios.o ${VELT_NEOGEO_SOURCE}/bios.s
                   COMMAND ${VELT_M68K_LD} -Ttext=0xc00000 -e 0xc00000 -o ${VELT_NEOGEO_WORK}/bios.elf
                           ${VELT_NEOGEO_WORK}/bios.o
                   COMMAND ${VELT_M68K_OBJCOPY} -O binary ${VELT_NEOGEO_WORK}/bios.elf ${VELT_NEOGEO_WORK}/bios.bin
                   DEPENDS ${VELT_NEOGEO_SOURCE}/bios.s
                   COMMENT "Assembling the test cartridge's BIOS")
add_custom_command(OUTPUT ${VELT_NEOGEO_WORK}/sound.bin
                   COMMAND ${VELT_Z80ASM} -o ${VELT_NEOGEO_WORK}/sound.bin ${VELT_NEOGEO_SOURCE}/sound.asm
                   DEPENDS ${VELT_NEOGEO_SOURCE}/sound.asm
                   COMMENT "Assembling the test cartridge's sound program")
add_custom_command(OUTPUT ${VELT_NEOGEO_FIXTURE_DIR}/neogeo.drv
                   COMMAND Python3::Interpreter ${generator} roms ${VELT_NEOGEO_FIXTURE_DIR}
                           ${VELT_NEOGEO_WORK}/cart.bin ${VELT_NEOGEO_WORK}/bios.bin ${VELT_NEOGEO_WORK}/sound.bin
                   DEPENDS ${generator} ${VELT_NEOGEO_WORK}/cart.bin ${VELT_NEOGEO_WORK}/bios.bin
                           ${VELT_NEOGEO_WORK}/sound.bin
                   COMMENT "Writing the test cartridge's ROM sets")
add_custom_target(velt_neogeo_fixtures ALL DEPENDS ${VELT_NEOGEO_FIXTURE_DIR}/neogeo.drv)
if(VELT_TESTS)
  add_dependencies(velt_tests velt_neogeo_fixtures)
  target_compile_definitions(velt_tests PRIVATE VELT_NEOGEO_FIXTURE_DIR="${VELT_NEOGEO_FIXTURE_DIR}")
endif()
