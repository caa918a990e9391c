#include "drivers/neogeo_quicksave.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/m68000/m68000.h"
#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo_board.h"
#include "drivers/neogeo_init.h"
#include "drivers/neogeo_video.h"
#include "osd.h"
#include "formats/regular_file.h"
#include "run_options.h"
#include "ui/ui.h"

int neogeo_quicksave_slot = 0;
int (*neogeo_quicksave_sound_irq)() = neogeo_ym2610_irq_level;

namespace {

constexpr int m68000_register_count = 23;
constexpr int z80_register_count = 25;
constexpr int m68000_sr_register = 4;
constexpr int m68000_a7_register = 23;
constexpr int z80_irq_state_register = 20;
constexpr int z80_ram_offset = 0xf800;
constexpr size_t z80_ram_bytes = 0x800;
constexpr size_t saved_vram_words = 0x8600;

// Offsets of the file's blocks.
constexpr size_t m68000_at = 0;
constexpr size_t z80_at = m68000_at + 4 * m68000_register_count;
constexpr size_t work_ram_at = z80_at + 4 * z80_register_count;
constexpr size_t vram_at = work_ram_at + NEOGEO_WORK_RAM_SIZE;
constexpr size_t bank0_at = vram_at + 2 * saved_vram_words;
constexpr size_t bank1_at = bank0_at + 2 * NEOGEO_PALETTE_WORDS;
constexpr size_t bank_flag_at = bank1_at + 2 * NEOGEO_PALETTE_WORDS;
constexpr size_t z80_ram_at = bank_flag_at + 4;
static_assert(z80_ram_at + z80_ram_bytes == NEOGEO_QUICKSAVE_BYTES);

// One processor of each type: the cores' own registers are the machine's.
const CpuCoreInterface* m68000_row() { return cpuintf[CPU_M68000]; }
const CpuCoreInterface* z80_row() { return cpuintf[CPU_Z80]; }

uint8_t* z80_ram() {
  if (!Machine || !Machine->machine) return nullptr;
  const uint32_t region = Machine->machine->cpu[1].memory_region;
  if (region >= MAX_MEMORY_REGIONS || !Machine->memory_region[region]) return nullptr;
  if (Machine->memory_region_length[region] < z80_ram_offset + z80_ram_bytes) return nullptr;
  return Machine->memory_region[region] + z80_ram_offset;
}

bool machine_ready() {
  return Machine && Machine->game && Machine->game->name && neogeo_work_ram && neogeo_vram &&
         neogeo_palette_bank0 && neogeo_palette_bank1 && z80_ram();
}

void popup(const char* format, const char* path) {
  char text[1200];
  std::snprintf(text, sizeof text, format, path);
  ui_popup_message(text);
}

// The slot's file name, "<game>.<slot>"; false (with a pop-up) when the
// game's name cannot stand in a file name: a name from "neogeo.drv" must not
// lead the file out of the folder.
bool slot_file_name(char* out, size_t size) {
  const char* name = Machine->game->name;
  if (!file_name_is_plain(name)) {
    popup("No quick save for the game name %s", name);
    return false;
  }
  std::snprintf(out, size, "%s.%d", name, neogeo_quicksave_slot);
  return true;
}

// The path as typed, for messages.
std::string slot_path(const char* file_name) {
  const char* folder = options.savepath ? options.savepath : "";
  return folder[0] ? std::string(folder) + "/" + file_name : std::string(file_name);
}

void put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  std::memcpy(&file[at], &value, 4);
}
uint32_t get32(const std::vector<uint8_t>& file, size_t at) {
  uint32_t value;
  std::memcpy(&value, &file[at], 4);
  return value;
}

std::vector<uint8_t> snapshot() {
  std::vector<uint8_t> file(NEOGEO_QUICKSAVE_BYTES, 0);
  const CpuCoreInterface* m68000 = m68000_row();
  for (int n = 1; n < m68000_register_count; ++n)
    put32(file, m68000_at + 4 * n, m68000->read_register(n));
  // Slot 0 carries the active stack pointer and slot 4 the running status
  // register: without them a state saved inside a subroutine or between a
  // compare and its branch would resume wrongly.
  put32(file, m68000_at, m68000->read_register(m68000_a7_register));
  put32(file, m68000_at + 4 * m68000_sr_register, m68000_get_sr());
  const CpuCoreInterface* z80 = z80_row();
  for (int n = 0; n < z80_register_count; ++n) put32(file, z80_at + 4 * n, z80->read_register(n));
  std::memcpy(&file[work_ram_at], neogeo_work_ram, NEOGEO_WORK_RAM_SIZE);
  std::memcpy(&file[vram_at], neogeo_vram, 2 * saved_vram_words);
  std::memcpy(&file[bank0_at], neogeo_palette_bank0, 2 * NEOGEO_PALETTE_WORDS);
  std::memcpy(&file[bank1_at], neogeo_palette_bank1, 2 * NEOGEO_PALETTE_WORDS);
  put32(file, bank_flag_at, neogeo_palette_bank_index == 1 ? 1 : 0);
  std::memcpy(&file[z80_ram_at], z80_ram(), z80_ram_bytes);
  return file;
}

void restore(const std::vector<uint8_t>& file) {
  std::memcpy(neogeo_work_ram, &file[work_ram_at], NEOGEO_WORK_RAM_SIZE);
  std::memcpy(neogeo_vram, &file[vram_at], 2 * saved_vram_words);
  std::memcpy(neogeo_palette_bank0, &file[bank0_at], 2 * NEOGEO_PALETTE_WORDS);
  std::memcpy(neogeo_palette_bank1, &file[bank1_at], 2 * NEOGEO_PALETTE_WORDS);
  std::memcpy(z80_ram(), &file[z80_ram_at], z80_ram_bytes);
  if (get32(file, bank_flag_at) == 1)
    neogeo_color_bank1_select(0, 0);
  else
    neogeo_color_bank0_select(0, 0);
  for (int i = 0; i < NEOGEO_PALETTE_WORDS; ++i)
    neogeo_color_ram_write(2 * i, neogeo_palette_active[i]);

  const CpuCoreInterface* m68000 = m68000_row();
  for (int n = 1; n < m68000_register_count; ++n)
    if (n != m68000_sr_register) m68000->write_register(n, get32(file, m68000_at + 4 * n));
  const uint32_t sr = get32(file, m68000_at + 4 * m68000_sr_register);
  m68000->write_register(m68000_sr_register, sr);
  // The stack pointers are restored as saved, so the status register is
  // taken as it stands rather than through a mode switch.
  m68000_regs.sr_high = (sr >> 8) & 0xff;
  m68000_regs.ccr_flags = sr & 0x0f;
  m68000_regs.x_flag = (sr >> 4) & 1;
  m68000->write_register(m68000_a7_register, get32(file, m68000_at));

  const CpuCoreInterface* z80 = z80_row();
  for (int n = 0; n < z80_register_count; ++n) z80->write_register(n, get32(file, z80_at + 4 * n));
  // The YM2610 is not saved: its present output drives the line.
  const int irq = neogeo_quicksave_sound_irq ? neogeo_quicksave_sound_irq() : 0;
  z80->write_register(z80_irq_state_register, irq ? ASSERT_LINE : CLEAR_LINE);
}

}  // namespace

int neogeo_quicksave_write() {
  if (!machine_ready()) return 1;
  char file_name[300];
  if (!slot_file_name(file_name, sizeof file_name)) {
    osd_note_lost_file();
    return 1;
  }
  const std::vector<uint8_t> file = snapshot();
  // Replaced whole: a failed save keeps the slot's old file and leaves no
  // temporary one; the folder is found whatever its case, made when missing.
  errno = 0;
  if (osd_folder_file_replace(options.savepath, file_name, file.data(), file.size()) != 0) {
    const std::string path = slot_path(file_name);
    const int error = write_error_of(path, errno != 0 ? errno : EIO);
    // Said and counted for the exit code as every failed write is; the
    // pop-up then gives the reason on the screen too.
    output_write_failed(path.c_str(), error);
    const std::string text = path + " (" + (error == EINVAL ? "not a regular file" : std::strerror(error)) + ")";
    popup("Could not save %s", text.c_str());
    return 1;
  }
  return 0;
}

int neogeo_quicksave_read() {
  if (!machine_ready()) return 1;
  char file_name[300];
  if (!slot_file_name(file_name, sizeof file_name)) return 1;
  const std::string path = slot_path(file_name);
  std::vector<uint8_t> file(NEOGEO_QUICKSAVE_BYTES + 1);
  FILE* in = regular_file_open(path_resolve_case(path).c_str());
  if (!in) return 1;   // an empty slot (or no plain file): the key does nothing
  const size_t got = std::fread(file.data(), 1, file.size(), in);
  std::fclose(in);
  if (got != NEOGEO_QUICKSAVE_BYTES) {
    popup("%s is not a quick save of this machine", path.c_str());
    return 1;
  }
  file.resize(NEOGEO_QUICKSAVE_BYTES);
  osd_set_audible(0);
  restore(file);
  osd_set_audible(1);
  return 0;
}
