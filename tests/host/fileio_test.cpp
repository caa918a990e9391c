#include "host/fileio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "files/fixtures.h"
#include "formats/crc32.h"
#include "host/options.h"
#include "host/platform.h"
#include "machine/lifecycle.h"
#include "ui/ui.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"
#include "formats/zip.h"

namespace {

const std::string tree = std::string(VELT_BINARY_DIR) + "/fixtures/files/tree";

// The fixture tree along "rompath": an entry that does not exist, then ROMS.
void use_tree() {
  std::string roms = tree + "/nothing;" + tree + "/ROMS";
  std::string samples = tree + "/SAMPLES";
  file_cache_setup(roms.c_str(), samples.c_str());
  fileio_set_romdir(nullptr);
}

std::string contents(GameFile* f) {
  std::string s(static_cast<size_t>(osd_file_size(f)), '\0');
  osd_file_read(f, s.data(), static_cast<int>(s.size()));
  return s;
}

}  // namespace

TEST(FileioTest, RomLookupAlongThePath) {
  use_tree();
  zip_cache_clear();
  struct Case {
    const char* game;
    const char* file;
    uint32_t kind;  // ~0u: not found
    uint32_t crc;
  };
  const Case cases[] = {
      {"tgame", "a.bin", GAMEFILE_WHOLE, FIXTURE_ROM_A_CRC},
      {"tgame", "z.bin", GAMEFILE_MEMBER, FIXTURE_ROM_B_CRC},  // "Sub/Z.BIN" in tgame.zip
      {"tparent", FIXTURE_CRC_NAME, GAMEFILE_MEMBER, FIXTURE_CRC_ROM_CRC},
      {"tzipdir", "d.bin", GAMEFILE_WHOLE, FIXTURE_ROM_A_CRC},  // directory tzipdir.zip
      {"tzif", "f.bin", ~0u, 0},  // .zif directories are for checksums only
      {"tgame", "none.bin", ~0u, 0},
      {"../ROMS/tgame", "a.bin", ~0u, 0},
      {"tgame", "../tgame/a.bin", ~0u, 0},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    GameFile* f = osd_fopen(c.game, c.file, FILETYPE_ROM, 0);
    if (c.kind == ~0u) {
      EXPECT_EQ(f, nullptr) << c.game << "/" << c.file;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.game << "/" << c.file;
    EXPECT_EQ(f->kind, c.kind) << c.file;
    EXPECT_EQ(f->crc, c.crc) << c.file;
    EXPECT_EQ(osd_file_crc(f), c.crc);
    osd_file_close(f);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("must not contain a path"), std::string::npos);

  // The directory wins over the archive.
  GameFile* f = osd_fopen("tgame", "both.bin", FILETYPE_ROM, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, GAMEFILE_WHOLE);
  EXPECT_EQ(contents(f), "from the directory");
  osd_file_close(f);
  // ROM, sample and artwork files are never opened for writing.
  EXPECT_EQ(osd_fopen("tgame", "a.bin", FILETYPE_ROM, 1), nullptr);
  EXPECT_EQ(osd_fopen("tgame", "one.sam", FILETYPE_SAMPLE, 1), nullptr);
  EXPECT_EQ(osd_fopen("tgame", "x.png", FILETYPE_ARTWORK, 1), nullptr);
  EXPECT_EQ(osd_fopen("tgame", "a.bin", 9, 0), nullptr);
}

TEST(FileioTest, Checksums) {
  use_tree();
  struct Case {
    const char* game;
    const char* file;
    int result;
    uint32_t length, crc;
  };
  const Case cases[] = {
      {"tgame", "a.bin", 0, FIXTURE_ROM_A_SIZE, FIXTURE_ROM_A_CRC},
      {"tgame", "z.bin", 0, FIXTURE_ROM_B_SIZE, FIXTURE_ROM_B_CRC},
      {"tzif", "f.bin", 0, FIXTURE_ROM_B_SIZE, FIXTURE_ROM_B_CRC},
      {"tzipdir", "d.bin", -1, 0, 0},  // not looked for in a directory named .zip
  };
  for (const Case& c : cases) {
    uint64_t length = 0;
    unsigned int crc = 0;
    EXPECT_EQ(osd_fchecksum(c.game, c.file, &length, &crc), c.result) << c.file;
    if (c.result == 0) {
      EXPECT_EQ(length, c.length) << c.file;
      EXPECT_EQ(crc, c.crc) << c.file;
    }
  }
}

// A ROM from a folder is held only up to what is needed (and a byte more,
// to tell a longer file); its length and CRC are still the whole file's,
// and the audit's checksum streams the file without holding it.
TEST(FileioTest, RomsAreHeldOnlyAsFarAsNeeded) {
  TempDir dir;
  dir.mkdir("tgame");
  const std::string head = "0123456789";
  const std::string path = dir.write("tgame/long.bin", head);
  const uint32_t size = 64u << 20;
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  file_cache_setup(dir.path().c_str(), dir.path().c_str());
  fileio_set_romdir(nullptr);
  uint32_t crc = crc32(0, reinterpret_cast<const uint8_t*>(head.data()), head.size());
  const std::vector<uint8_t> zeros(size - head.size());
  crc = crc32(crc, zeros.data(), zeros.size());

  struct Case {
    uint32_t needed, held;
  } cases[] = {{4, 5}, {10, 11}, {size, size}, {size + 100, size}};
  for (const Case& c : cases) {
    GameFile* f = osd_rom_open("tgame", "long.bin", c.needed);
    ASSERT_NE(f, nullptr) << c.needed;
    EXPECT_EQ(f->length, c.held) << c.needed;
    EXPECT_EQ(osd_file_size(f), static_cast<int>(size)) << c.needed;
    EXPECT_EQ(osd_file_crc(f), crc) << c.needed;
    char buffer[16] = {};
    EXPECT_EQ(osd_file_read(f, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    osd_file_close(f);
  }
  PeakMemory peak;
  uint64_t length = 0;
  unsigned int found_crc = 0;
  ASSERT_EQ(osd_fchecksum("tgame", "long.bin", &length, &found_crc), 0);
  EXPECT_EQ(length, size);
  EXPECT_EQ(found_crc, crc);
  if (peak.ready()) { EXPECT_LT(peak.grown_kb(), 16 * 1024) << "before, the whole file was read"; }
}

TEST(FileioTest, ExistsSearchContinues) {
  use_tree();
  EXPECT_EQ(osd_file_exists("tparent", FILETYPE_ROM), 2);  // only ROMS/tparent.zip
  EXPECT_EQ(osd_file_exists(nullptr, FILETYPE_ROM), 0);
  EXPECT_EQ(osd_file_exists("tgame", FILETYPE_SAMPLE), 1);
  EXPECT_EQ(osd_file_exists("tgame", FILETYPE_CONFIG), 0);
}

TEST(FileioTest, InMemoryReadsSeeksAndSwaps) {
  use_tree();
  GameFile* f = osd_fopen("tgame", "a.bin", FILETYPE_ROM, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(osd_file_size(f), int(FIXTURE_ROM_A_SIZE));
  char buffer[100];
  EXPECT_EQ(osd_file_seek(f, -30, 2), 0);
  EXPECT_EQ(osd_file_read(f, buffer, 100), 30);
  EXPECT_EQ(osd_file_read(f, buffer, 100), 0);
  osd_file_seek(f, 1000000, 0);  // past the end: reads nothing
  EXPECT_EQ(osd_file_read(f, buffer, 10), 0);
  osd_file_seek(f, 0, 0);
  uint8_t plain[4], swapped[4];
  osd_file_read(f, plain, 4);
  osd_file_seek(f, -4, 1);
  EXPECT_EQ(osd_file_read_swapped(f, swapped, 4), 4);
  EXPECT_EQ(swapped[0], plain[1]);
  EXPECT_EQ(swapped[1], plain[0]);
  EXPECT_EQ(osd_file_write(f, plain, 4), 0);
  osd_file_close(f);

  // A sample from a directory is a stream, without a size.
  f = osd_fopen("tgame", "one.sam", FILETYPE_SAMPLE, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, GAMEFILE_STREAM);
  EXPECT_EQ(osd_file_size(f), 0);
  osd_file_close(f);
}

TEST(FileioTest, OneDirectoryKindsAndRomdir) {
  TempDir dir;
  std::string cfg = dir.mkdir("CFG");
  std::snprintf(host_options.cfg_dir, sizeof host_options.cfg_dir, "%s", cfg.c_str());
  fileio_set_romdir("other");
  GameFile* f = osd_fopen("mslug", nullptr, FILETYPE_CONFIG, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(osd_file_write(f, "abcd", 4), 4);
  uint8_t words[4] = {1, 2, 3, 4};
  EXPECT_EQ(osd_file_write_swapped(f, words, 4), 4);
  EXPECT_EQ(words[0], 1);  // the caller's buffer is given back unchanged
  osd_file_close(f);
  // "-romdir" renames the ROM set only: the settings keep the game's name.
  EXPECT_EQ(test_read_file(cfg + "/mslug.cfg"), std::string("abcd\x02\x01\x04\x03", 8));
  fileio_set_romdir(nullptr);
  f = osd_fopen("other", nullptr, FILETYPE_CONFIG, 0);
  EXPECT_EQ(f, nullptr);  // CFG/other.cfg does not exist
  testing::internal::CaptureStderr();
  EXPECT_EQ(osd_fopen("../mslug", nullptr, FILETYPE_CONFIG, 1), nullptr);
  testing::internal::GetCapturedStderr();
  host_options.cfg_dir[0] = '\0';
}

// A log named with its extension gets no second one (before: "-record
// run1.inp" wrote INP/run1.inp.inp); other kinds always get theirs.
TEST(FileioTest, InputLogNamedWithItsExtension) {
  TempDir dir;
  std::snprintf(host_options.inp_dir, OPTIONS_TEXT_MAX, "%s", dir.path().c_str());
  struct Case {
    const char* name;
    int kind;
    const char* file;
  } cases[] = {
      {"run1", FILETYPE_INPUTLOG, "run1.inp"},     {"run1.inp", FILETYPE_INPUTLOG, "run1.inp"},
      {"RUN2.INP", FILETYPE_INPUTLOG, "RUN2.INP"}, {".inp", FILETYPE_INPUTLOG, ".inp.inp"},
      {"a.inp", FILETYPE_CONFIG, "a.inp.cfg"},
  };
  for (const Case& c : cases) {
    const std::string path = game_file_path(c.name, c.kind);
    EXPECT_TRUE(path.ends_with(std::string("/") + c.file)) << c.name << ": " << path;
    if (c.kind != FILETYPE_INPUTLOG) continue;
    GameFile* f = osd_fopen(c.name, nullptr, c.kind, 1);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(osd_file_close(f), 0);
    EXPECT_TRUE(file_exists(dir.path() + "/" + c.file)) << c.name;
  }
  host_options.inp_dir[0] = '\0';
}

TEST(FileioTest, OutputFoldersAreMadeOnFirstWrite) {
  struct Case {
    int kind;
    char* option;        // the folder option of the kind
    const char* folder;  // under the temporary directory
    const char* setup;   // "upper": a folder "CFG" is there; "file": a file in the folder's place
    int write;
    bool opened;
    const char* written;  // where the file lands, or null
    bool reported;
  };
  HostOptions& h = host_options;
  const Case cases[] = {
      {FILETYPE_CONFIG, h.cfg_dir, "cfg", "", 1, true, "cfg/mslug.cfg", false},
      {FILETYPE_HIGHSCORE, h.hi_dir, "hi", "", 1, true, "hi/mslug.hi", false},
      {FILETYPE_INPUTLOG, h.inp_dir, "inp", "", 1, true, "inp/mslug.inp", false},
      {FILETYPE_STATE, h.sta_dir, "sta", "", 1, true, "sta/mslug.sta", false},
      {FILETYPE_CONFIG, h.cfg_dir, "cfg", "upper", 1, true, "CFG/mslug.cfg", false},
      {FILETYPE_CONFIG, h.cfg_dir, "cfg", "", 0, false, nullptr, false},   // reading makes nothing
      {FILETYPE_CONFIG, h.cfg_dir, "a/cfg", "", 1, false, nullptr, true},  // one level only
      {FILETYPE_STATE, h.sta_dir, "sta", "file", 1, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folder << " " << c.setup << " write " << c.write);
    TempDir dir;
    const std::string folder = dir.path() + "/" + c.folder;
    if (std::string(c.setup) == "upper") dir.mkdir("CFG");
    if (std::string(c.setup) == "file") dir.write(c.folder, "not a folder");
    std::snprintf(c.option, OPTIONS_TEXT_MAX, "%s", folder.c_str());
    testing::internal::CaptureStderr();
    GameFile* f = osd_fopen("mslug", nullptr, c.kind, c.write);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f != nullptr, c.opened);
    if (f) {
      EXPECT_EQ(osd_file_write(f, "data", 4), 4);
      osd_file_close(f);
    }
    if (c.written) { EXPECT_EQ(test_read_file(dir.path() + "/" + c.written), "data"); }
    if (!c.write) { EXPECT_FALSE(file_exists(folder)) << "a read makes no folder"; }
    EXPECT_EQ(err.find("Cannot write ") != std::string::npos, c.reported) << err;
    if (std::string(c.setup) == "upper") { EXPECT_FALSE(file_is_directory(dir.path() + "/cfg")); }
    c.option[0] = '\0';
  }
}

TEST(FileioTest, SettingsReplacedOnAFreshMachineMakeTheirFolder) {
  TempDir dir;
  std::snprintf(host_options.cfg_dir, OPTIONS_TEXT_MAX, "%s/cfg", dir.path().c_str());
  EXPECT_EQ(osd_file_replace("mslug", FILETYPE_CONFIG, "data", 4), 0);
  EXPECT_EQ(test_read_file(dir.path() + "/cfg/mslug.cfg"), "data");
  std::snprintf(host_options.cfg_dir, OPTIONS_TEXT_MAX, "%s/a/cfg", dir.path().c_str());
  EXPECT_EQ(osd_file_replace("mslug", FILETYPE_CONFIG, "data", 4), -1);  // one level only
  host_options.cfg_dir[0] = '\0';
}

TEST(FileioTest, AFileThatCannotBeWrittenDuringAGameIsShownOnTheScreen) {
  TempDir dir;
  dir.write("CFG", "not a folder");
  std::snprintf(host_options.cfg_dir, OPTIONS_TEXT_MAX, "%s/CFG", dir.path().c_str());
  int bitmap_stand_in = 0;
  PixelBitmap* saved = Machine->screen;
  Machine->screen = reinterpret_cast<PixelBitmap*>(&bitmap_stand_in);
  testing::internal::CaptureStderr();
  EXPECT_EQ(osd_fopen("mslug", nullptr, FILETYPE_CONFIG, 1), nullptr);
  // The console line stays: settings are written as the game ends, when no
  // frame shows the pop-up any more.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot write "), std::string::npos);
  Machine->screen = saved;
  ASSERT_NE(ui_popup_text(), nullptr);
  EXPECT_NE(std::string(ui_popup_text()).find("Cannot write " + dir.path() + "/CFG/mslug.cfg"),
            std::string::npos);
  host_options.cfg_dir[0] = '\0';
}

// The line is cleared as wide as it stands (a longer name left its end
// behind the 20 spaces, and behind a shorter name after it), and only while
// it stands.
TEST(FileioTest, ProgressLine) {
  testing::internal::CaptureStdout();
  osd_rom_progress_line("a.bin");
  osd_rom_progress_line(nullptr);
  osd_rom_progress_line("fixtst-sfix.bin");
  osd_rom_progress_line("fixtst-c1.bin");  // shorter: padded over the longer one
  osd_rom_progress_line(nullptr);
  osd_rom_progress_line(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading a.bin       \r" + std::string(20, ' ') +
                                                        "\rloading fixtst-sfix.bin\rloading fixtst-c1.bin  \r" +
                                                        std::string(23, ' ') + "\r");
}

// A broken archive found while a ROM is loading is said on a line of its
// own, not onto the "loading" line (before, the two ran together).
TEST(FileioTest, AnArchiveMessageEndsTheProgressLine) {
  TempDir dir;
  dir.write("tgame.zip", "not an archive");
  file_cache_setup(dir.path().c_str(), dir.path().c_str());
  fileio_set_romdir(nullptr);
  testing::internal::CaptureStdout();
  osd_rom_progress_line("a.bin");
  EXPECT_EQ(osd_rom_open("tgame", "a.bin", 16), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("loading a.bin       \r" + std::string(20, ' ') + "\rError in zipfile ", 0), 0u) << out;
}

TEST(FileioTest, SearchListEntriesThatDoNotFitAreSaid) {
  std::string many;
  for (int i = 0; i < 25; i++) many.append("d").append(std::to_string(i)).append(";");
  const std::string long_list = "/roms;" + std::string(OPTIONS_TEXT_MAX, 'x');
  const std::string too_long = "The rompath list is longer than " + std::to_string(OPTIONS_TEXT_MAX - 1) +
                               " characters: the rest is not searched\n";
  struct Case {
    std::string rompath;
    const char* message;  // null: nothing said
  } cases[] = {
      {many, "The rompath list has 25 entries: only the first 20 are searched\n"},
      {many, nullptr},  // the same list again: said once
      {long_list, too_long.c_str()},
      {"a;b", nullptr},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    file_cache_setup(c.rompath.c_str(), ".");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message ? c.message : "") << c.rompath;
  }
}
