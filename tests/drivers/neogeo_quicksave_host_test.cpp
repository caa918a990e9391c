/*
 * Checks that the state of a running machine survives a round trip through one slot file. The
 * fixture sets up a 68000 and a Z80 and points the save folder at a temporary directory;
 * set_machine_state plants known values for the tests to save, overwrite and load again. Other
 * tests offer files of the wrong size and unusable folders or names, and check the return code,
 * the pop-up and the disk. options.savepath points into save_folder_, so a test that assigns the
 * string must set the pointer again.
 */
#include "drivers/neogeo_quicksave.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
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
#include "run_options.h"
#include "support/file_size_limit.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace {

// Copies the bytes rather than casting, so at need not be aligned. The value comes out in the
// host's byte order, and at + 4 must not pass the end.
uint32_t word32(const std::string& file, size_t at) {
  uint32_t v;
  std::memcpy(&v, file.data() + at, 4);
  return v;
}

int sound_irq_level = 0;
int sound_irq() { return sound_irq_level; }

// Global settings are borrowed for each test: SetUp keeps the previous save path and IRQ source,
// and TearDown puts them back before the string and directory behind them are destroyed.
class NeogeoQuicksave : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.name = "fixtst";
    machine_.cpu[0].type_and_flags = CPU_M68000;
    machine_.cpu[1].type_and_flags = CPU_Z80;
    machine_.cpu[1].memory_region = 5;
    machine_.frame_rate = 60;
    MachineSandbox::use_machine(machine_, nullptr, 0);
    Machine->game = &game_;
    // Region 5 is the one cpu[1] names above. Machine keeps a bare pointer to the vector's data,
    // so the vector must not be resized during a test.
    z80_region_.assign(0x20000, 0);
    Machine->memory_region[5] = z80_region_.data();
    Machine->memory_region_length[5] = uint32_t(z80_region_.size());
    saved_path_ = options.savepath;
    save_folder_ = dir_.path();
    options.savepath = save_folder_.c_str();
    ASSERT_EQ(neogeo_video_alloc(), 0);
    // The slot number becomes the file's extension, giving fixtst.3.
    neogeo_quicksave_slot = 3;
    saved_irq_source_ = neogeo_quicksave_sound_irq;
    neogeo_quicksave_sound_irq = sound_irq;
  }
  void TearDown() override {
    neogeo_screen_teardown();
    neogeo_quicksave_sound_irq = saved_irq_source_;
    neogeo_quicksave_slot = 0;
    options.savepath = saved_path_;
  }
  // A machine inside a subroutine: supervisor, mask 7, Z and C set, A7
  // below the stacked return address; bank 1 active.
  void set_machine_state() {
    const CpuCoreInterface* m = cpuintf[CPU_M68000];
    m->write_register(1, 0x1234);      // PC
    m->write_register(3, 0x10fe00);    // USP
    m->write_register(8, 0xdeadbeef);  // D0
    m->write_register(22, 0x100400);   // A6
    m->write_register(23, 0x10f3fc);   // A7
    // These three parts make up the status register: 0x27 in the high byte, X as bit 4 (0x10) and
    // 0x05 for Z and C, together 0x2715.
    m68000_regs.sr_high = 0x27;
    m68000_regs.ccr_flags = 0x5;
    m68000_regs.x_flag = 1;
    cpuintf[CPU_Z80]->write_register(1, 0x0456);
    cpuintf[CPU_Z80]->write_register(20, 0);
    neogeo_work_ram[0] = 0x11;
    neogeo_work_ram[0xffff] = 0x22;
    // The last video word a save holds. Doubled bytes, here and in the palette words, keep the
    // layout test independent of byte order.
    neogeo_vram[0x85ff] = 0x3333;
    neogeo_vram[0x8600] = 0x4444;   // not saved
    neogeo_palette_bank0[4095] = 0x5555;
    neogeo_color_bank1_select(0, 0);
    neogeo_palette_bank1[0] = 0x6666;
    z80_region_[0xf800] = 0x77;
    z80_region_[0xffff] = 0x88;
  }
  // Built from the temporary directory, not from save_folder_, so it names the right file only
  // while the two are the same.
  std::string slot_file() const { return dir_.path() + "/fixtst.3"; }

  MachineSandbox sandbox_;
  TempDir dir_;
  GameDefinition game_{};
  MachineDefinition machine_{};
  std::vector<uint8_t> z80_region_;
  const char* saved_path_ = nullptr;
  std::string save_folder_;
  int (*saved_irq_source_)() = nullptr;
};

TEST_F(NeogeoQuicksave, FileLayout) {
  set_machine_state();
  ASSERT_EQ(neogeo_quicksave_write(), 0);
  const std::string f = test_read_file(slot_file());
  ASSERT_EQ(f.size(), NEOGEO_QUICKSAVE_BYTES);
  // The registers from D0 on are 32-bit words: A6 comes 14 registers after D0, at 32 + 4 * 14 =
  // 88.
  struct Case {
    size_t at;
    uint32_t value;
    const char* what;
  } cases[] = {
      {0, 0x10f3fc, "active A7 in slot 0"}, {4, 0x1234, "PC"},
      {12, 0x10fe00, "USP"},                {16, 0x2715, "the running SR"},
      {32, 0xdeadbeef, "D0"},               {88, 0x100400, "A6"},
      {96, 0x0456, "Z80 PC"},               {150720, 1, "bank 1 active"},
  };
  for (const auto& c : cases) EXPECT_EQ(word32(f, c.at), c.value) << c.what;
  // The blocks follow one another: 64 KB of work RAM from 192 ends at 65728, 0x8600 video words
  // take 68608 bytes to 134336, and two palette banks of 8192 bytes lead to 142528 and 150720.
  // After the bank number come the Z80's 2048 bytes from 0xf800.
  struct Byte {
    size_t at;
    uint8_t value;
  } bytes[] = {{192, 0x11},          {192 + 0xffff, 0x22}, {65728 + 2 * 0x85ff, 0x33},
               {134336 + 8190, 0x55}, {142528, 0x66},      {150724, 0x77},
               {150724 + 2047, 0x88}};
  for (const auto& b : bytes) EXPECT_EQ(uint8_t(f[b.at]), b.value) << b.at;
}

TEST_F(NeogeoQuicksave, LoadResumesWhereTheSaveWasMade) {
  set_machine_state();
  ASSERT_EQ(neogeo_quicksave_write(), 0);
  const std::vector<uint16_t> vram(neogeo_vram, neogeo_vram + 0x8600);

  // Everything changes after the save; the sound chip now asserts its IRQ.
  const CpuCoreInterface* m = cpuintf[CPU_M68000];
  m->write_register(23, 0x10ff00);
  m68000_regs.sr_high = 0x20;
  m68000_regs.ccr_flags = 0;
  m68000_regs.x_flag = 0;
  m->write_register(8, 0);
  neogeo_work_ram[0] = 0;
  neogeo_vram[0x85ff] = 0;
  neogeo_vram[0x8600] = 0x9999;
  neogeo_color_bank0_select(0, 0);
  neogeo_palette_bank1[0] = 0;
  z80_region_[0xf800] = 0;
  // Differs from the 0 that register 20 held at the save, to tell a line read from the file from
  // one asked of the chip.
  sound_irq_level = 1;

  ASSERT_EQ(neogeo_quicksave_read(), 0);
  EXPECT_EQ(m->read_register(23), 0x10f3fcu);
  EXPECT_EQ(m68000_get_sr(), 0x2715u);
  EXPECT_EQ(m->read_register(8), 0xdeadbeefu);
  EXPECT_EQ(m->read_register(1), 0x1234u);
  EXPECT_EQ(neogeo_work_ram[0], 0x11);
  EXPECT_TRUE(std::equal(vram.begin(), vram.end(), neogeo_vram));
  EXPECT_EQ(neogeo_vram[0x8600], 0x9999) << "words past 0x85ff are not in the file";
  EXPECT_EQ(neogeo_palette_bank_index, 1);
  EXPECT_EQ(neogeo_palette_active, neogeo_palette_bank1);
  EXPECT_EQ(neogeo_palette_bank1[0], 0x6666);
  EXPECT_EQ(z80_region_[0xf800], 0x77);
  EXPECT_EQ(cpuintf[CPU_Z80]->read_register(20), 1u) << "the line follows the chip, not the file";
  sound_irq_level = 0;
  ASSERT_EQ(neogeo_quicksave_read(), 0);
  EXPECT_EQ(cpuintf[CPU_Z80]->read_register(20), 0u);
}

// A refused load returns 1 and leaves memory and registers alone. An empty slot raises no pop-up,
// while a file of the wrong size does.
TEST_F(NeogeoQuicksave, BadFilesAreRefusedBeforeTouchingTheMachine) {
  set_machine_state();
  struct Case {
    const char* what;
    size_t size;   // 0: no file at all
    bool popup;
  } cases[] = {{"empty slot", 0, false},
               {"one byte short", NEOGEO_QUICKSAVE_BYTES - 1, true},
               {"one byte long", NEOGEO_QUICKSAVE_BYTES + 1, true},
               {"empty file", 1, true}};
  for (const auto& c : cases) {
    std::remove(slot_file().c_str());
    // Size 1 is a marker for a file of zero bytes, as 0 already means no file. The 0xff filling
    // would show in work RAM if any of it were loaded.
    if (c.size) dir_.write("fixtst.3", std::string(c.size == 1 ? 0 : c.size, '\xff'));
    ui_popup_message("");
    neogeo_work_ram[0] = 0x11;
    EXPECT_EQ(neogeo_quicksave_read(), 1) << c.what;
    EXPECT_EQ(neogeo_work_ram[0], 0x11) << c.what;
    EXPECT_EQ(cpuintf[CPU_M68000]->read_register(23), 0x10f3fcu) << c.what;
    EXPECT_EQ(std::string(ui_popup_text()) != "", c.popup) << c.what;
  }
}

TEST_F(NeogeoQuicksave, UnwritableSaveSaysSoAndKeepsTheOldFile) {
  set_machine_state();
  // A missing folder is made on the first save (one level), ...
  save_folder_ = dir_.path() + "/sta";
  options.savepath = save_folder_.c_str();
  EXPECT_EQ(neogeo_quicksave_write(), 0);
  EXPECT_EQ(test_read_file(save_folder_ + "/fixtst.3").size(), size_t(NEOGEO_QUICKSAVE_BYTES));
  // ... one that cannot be made is said.
  save_folder_ = dir_.path() + "/missing/deeper";
  options.savepath = save_folder_.c_str();
  ui_popup_message("");
  EXPECT_EQ(neogeo_quicksave_write(), 1);
  EXPECT_NE(std::string(ui_popup_text()), "");
  // A directory in the slot's place cannot be replaced: the save fails.
  save_folder_ = dir_.path();
  options.savepath = save_folder_.c_str();
  dir_.mkdir("fixtst.3");
  dir_.write("fixtst.3/keep", "x");
  ui_popup_message("");
  EXPECT_EQ(neogeo_quicksave_write(), 1);
  EXPECT_NE(std::string(ui_popup_text()), "");
  EXPECT_EQ(test_read_file(slot_file() + "/keep"), "x");
}

// Lists a folder without . and .., sorted because readdir promises no order. Hidden files are
// included, so a leftover temporary file shows; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The save replaces the slot's file whole, like the settings: the folder is
// found whatever its case (before: "sta" for a folder "STA" failed and left
// its temporary file), and a save that fails keeps the old file whole and
// leaves nothing beside it.
TEST_F(NeogeoQuicksave, SaveReplacesTheFileWholeInTheFolderWhateverItsCase) {
  set_machine_state();
  const std::string folder = dir_.mkdir("STA");
  save_folder_ = dir_.path() + "/sta";
  options.savepath = save_folder_.c_str();
  ui_popup_message("");
  ASSERT_EQ(neogeo_quicksave_write(), 0) << ui_popup_text();
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"fixtst.3"});
  const std::string saved = test_read_file(folder + "/fixtst.3");
  EXPECT_EQ(saved.size(), size_t(NEOGEO_QUICKSAVE_BYTES));
  neogeo_work_ram[0] = 0;
  ASSERT_EQ(neogeo_quicksave_read(), 0) << "loaded from the same folder";
  EXPECT_EQ(neogeo_work_ram[0], 0x11);

  // A write that fails once the file is open is said on the terminal too,
  // like every failed write (before: only the pop-up).
  neogeo_work_ram[0] = 0x99;
  StderrPipe terminal;
  {
    FileSizeLimit full_disk;
    ui_popup_message("");
    EXPECT_EQ(neogeo_quicksave_write(), 1);
  }
  EXPECT_EQ(terminal.take(), "Cannot write " + save_folder_ + "/fixtst.3: File too large\n");
  EXPECT_NE(std::string(ui_popup_text()).find("Could not save"), std::string::npos) << ui_popup_text();
  EXPECT_EQ(test_read_file(folder + "/fixtst.3"), saved) << "the old save is kept whole";
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"fixtst.3"}) << "no temporary file is left";
}

TEST_F(NeogeoQuicksave, GameNamesThatLeaveTheDirectoryAreRefused) {
  set_machine_state();
  for (const char* name : {"../fixtst", "a/b", ".."}) {
    game_.name = name;
    ui_popup_message("");
    EXPECT_EQ(neogeo_quicksave_write(), 1) << name;
    EXPECT_EQ(neogeo_quicksave_read(), 1) << name;
    EXPECT_NE(std::string(ui_popup_text()), "") << name;
  }
  // Reads back empty when nothing was written in the parent directory, which is where ../fixtst
  // would have led.
  EXPECT_EQ(test_read_file(dir_.path() + "/../fixtst.3"), "");
}

}  // namespace
