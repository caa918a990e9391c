/*
 * Exercises the ROM and sample audits against small directory trees written to disk and hand-built
 * game records. A test writes its files, describes the set in a module list, puts its record at
 * the front of the driver list and then audits it by position. The collect calls are checked for
 * the table and the count they give, the verify calls for their verdict and the exact text sent to
 * a print callback. That callback appends to one shared string, so a test which audits more than
 * once must clear the string wherever an earlier audit may have left text.
 */
#include "romset/audit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "drivers/neogeo.h"
#include "files/fixtures.h"
#include "host/fileio.h"
#include "romset/rom_loader.h"
#include "support/driver_list.h"
#include "support/temp_dir.h"

namespace {

// Text gathered over successive calls. It is a global that outlives the fixture, so SetUp empties
// it before each test.
std::string printed;

// Stands in for a printf-style printer. A piece longer than 511 characters is cut in the buffer,
// while the returned count is still the full formatted length, as vsnprintf gives it.
int capture_print(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  printed += line;
  return n;
}

// Works out the CRC from the same text that goes into a file, so a listed checksum and the file
// contents cannot drift apart.
uint32_t crc_of(const std::string& data) {
  return crc32(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// Eight lower-case digits with leading zeros, the form in which the audit lines print a CRC;
// 0x1095 gives "00001095".
std::string hex(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "%08x", v);
  return t;
}

// Test records in place of the first entries of the game list, a ROM tree
// and a sample tree of the test's own along the search paths.
class AuditTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so both temporary trees start without files and
  // nothing written by one test is seen by the next.
  void SetUp() override {
    fileio_set_romdir(nullptr);
    set_paths(roms_.path(), samples_.path());
    printed.clear();
  }
  // Kept apart from SetUp so that a test can point the ROM path at another tree afterwards, as the
  // archive test does.
  void set_paths(const std::string& rompath, const std::string& samplepath) {
    file_cache_setup(rompath.c_str(), samplepath.c_str());
  }
  // Game records go in at positions 0, 1, ... in the order given.
  void use_games(std::vector<const GameDefinition*> games) {
    // The list takes pointers, not copies: a test may change a record's ROM list later and audit
    // again without another call here. The records must therefore stay alive while they are
    // audited.
    drivers_.put_first(games);
  }
  // The name serves as the set's directory name too. Value-initialisation leaves every other field
  // zero, so a record has no sample list until a test sets one.
  GameDefinition game(const char* name, const RomModule* roms, const GameDefinition* parent = nullptr) {
    GameDefinition g{};
    g.name = name;
    g.description = name;
    g.rom_list = roms;
    g.clone_of = parent;
    return g;
  }
  TempDir roms_, samples_;
  DriverListSwap drivers_;
};

TEST_F(AuditTest, RomStatusesAndTheirLines) {
  const std::string split = "12345678";
  roms_.write("tbad/good.bin", "abcd");
  roms_.write("tbad/crc.bin", "wxyz");
  roms_.write("tbad/len.bin", "abcdef");
  roms_.write("tbad/nodump.bin", "qrst");
  roms_.write("tbad/nodumpl.bin", "abc");
  roms_.write("tbad/split.bin", split);  // the image and its continuation; the reload reads it again
  roms_.write("tbad/second.bin", "zz");
  // One entry for each outcome. A listed CRC of 0 marks an image without a good dump, once with
  // the right length and once with the wrong one. The second region shows that the audit carries
  // on past a region's end.
  const RomModule list[] = {ROM_REGION(0x100000),
                            ROM_LOAD("good.bin", 0, 4, crc_of("abcd")),
                            ROM_LOAD("gone.bin", 4, 8, 0x12345678),
                            ROM_LOAD_EVEN("crc.bin", 0x10, 4, 0xdeadbeef),
                            ROM_LOAD("len.bin", 0x20, 4, crc_of("abcd")),
                            ROM_LOAD("nodump.bin", 0x30, 4, 0),
                            ROM_LOAD("nodumpl.bin", 0x40, 8, 0),
                            ROM_LOAD("split.bin", 0x50, 4, crc_of(split)),
                            ROM_CONTINUE(0x60, 4),
                            ROM_RELOAD(0x70, 4),
                            ROM_REGION(0x1000),
                            ROM_LOAD("second.bin", 0, 2, crc_of("zz")),
                            ROM_END};
  GameDefinition g = game("tbad", list);
  use_games({&g});

  const RomAuditEntry* table = nullptr;
  // Thirteen modules give eight rows: the two regions, the continuation, the reload and the end
  // marker get none of their own. The continuation adds its length to split.bin, 4 + 4 = 8, while
  // the reload adds nothing.
  ASSERT_EQ(audit_collect_roms(0, &table), 8);
  struct Row {
    const char* name;
    int32_t expected_length;
    uint64_t found_length;
    int32_t status;
  } rows[] = {
      {"good.bin", 4, 4, AUDIT_STATUS_GOOD},       {"gone.bin", 8, 0, AUDIT_STATUS_NOT_FOUND},
      {"crc.bin", 4, 4, AUDIT_STATUS_BAD_CHECKSUM}, {"len.bin", 4, 6, AUDIT_STATUS_BAD_LENGTH},
      {"nodump.bin", 4, 4, AUDIT_STATUS_BAD_CHECKSUM}, {"nodumpl.bin", 8, 3, AUDIT_STATUS_BAD_LENGTH},
      {"split.bin", 8, 8, AUDIT_STATUS_GOOD},      {"second.bin", 2, 2, AUDIT_STATUS_GOOD},
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(table[i].name, rows[i].name);
    EXPECT_EQ(table[i].expected_length, rows[i].expected_length) << rows[i].name;
    EXPECT_EQ(table[i].found_length, rows[i].found_length) << rows[i].name;
    EXPECT_EQ(table[i].status, rows[i].status) << rows[i].name;
  }
  EXPECT_EQ(table[1].found_crc, 0x12345678u) << "an image not found keeps the listed CRC";
  EXPECT_EQ(table[2].found_crc, crc_of("wxyz"));

  // Good images print nothing, so eight rows give five lines. For the two entries with CRC 0 the
  // table still tells a bad checksum from a bad length, but both print as NO GOOD DUMP EXISTS.
  EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_INCORRECT);
  EXPECT_EQ(printed, "tbad    : gone.bin           8 bytes 12345678 NOT FOUND\n"
                     "tbad    : crc.bin            4 bytes deadbeef INCORRECT CHECKSUM: " + hex(crc_of("wxyz")) + "\n"
                     "tbad    : len.bin            4 bytes " + hex(crc_of("abcd")) + " INCORRECT LENGTH:        6\n"
                     "tbad    : nodump.bin         4 bytes NO GOOD DUMP EXISTS\n"
                     "tbad    : nodumpl.bin        8 bytes NO GOOD DUMP EXISTS\n");

  // Every file right: nothing printed.
  const RomModule good[] = {ROM_REGION(0x1000), ROM_LOAD("good.bin", 0, 4, crc_of("abcd")),
                            ROM_LOAD("split.bin", 4, 4, crc_of(split)), ROM_CONTINUE(8, 4), ROM_END};
  // Changes the record already in the driver list, so position 0 now audits this list.
  g.rom_list = good;
  printed.clear();
  EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_CORRECT);
  EXPECT_EQ(printed, "");
}

TEST_F(AuditTest, ImagesOfParentAndGrandparentSets) {
  roms_.write("tgrand/g.bin", "gggg");
  roms_.write("tpar/p.bin", "pppp");
  roms_.write("tpar/k1.bin", "k1k1");  // a clone's own image kept in its parent's set
  const RomModule grand_list[] = {ROM_REGION(0x1000), ROM_LOAD("g.bin", 0, 4, crc_of("gggg")), ROM_END};
  const RomModule par_list[] = {ROM_REGION(0x1000), ROM_LOAD("p.bin", 0, 4, crc_of("pppp")),
                                ROM_LOAD("g.bin", 4, 4, crc_of("gggg")), ROM_END};
  const RomModule kid1_list[] = {ROM_REGION(0x1000), ROM_LOAD("p.bin", 0, 4, crc_of("pppp")),
                                 ROM_LOAD("g.bin", 4, 4, crc_of("gggg")),
                                 ROM_LOAD("k1.bin", 8, 4, crc_of("k1k1")), ROM_END};
  const RomModule kid2_list[] = {ROM_REGION(0x1000), ROM_LOAD("p.bin", 0, 4, crc_of("pppp")),
                                 ROM_LOAD("g.bin", 4, 4, crc_of("gggg")),
                                 ROM_LOAD("k2.bin", 8, 4, crc_of("k2k2")), ROM_END};
  GameDefinition grand = game("tgrand", grand_list);
  GameDefinition par = game("tpar", par_list, &grand);
  GameDefinition kid1 = game("tkid1", kid1_list, &par);
  GameDefinition kid2 = game("tkid2", kid2_list, &par);
  GameDefinition lost_parent = game("tlostpar", par_list, &grand);  // no set of its own
  GameDefinition kid3 = game("tkid3", kid1_list, &lost_parent);
  // Positions matter below: 2 is tkid1, 3 is tkid2 and 5 is tkid3.
  use_games({&grand, &par, &kid1, &kid2, &lost_parent, &kid3});

  // There is no tkid1 directory. p.bin and k1.bin come from tpar and g.bin from tgrand, two steps
  // up the clone_of chain.
  EXPECT_EQ(audit_verify_roms(2, capture_print), AUDIT_CORRECT) << printed;

  // Only the parent's images found: no set of its own, whatever is missing.
  const RomAuditEntry* table = nullptr;
  // The count covers missing images too: p.bin and g.bin are found, k2.bin in row 2 is not.
  ASSERT_EQ(audit_collect_roms(3, &table), 3);
  EXPECT_EQ(table[2].status, AUDIT_STATUS_NOT_FOUND);
  EXPECT_EQ(audit_verify_roms(3, capture_print), AUDIT_CLONE_NOTHING_OWN);
  EXPECT_EQ(printed, "");

  // Neither its own set nor its parent's: the grandparent's is not enough.
  EXPECT_EQ(audit_collect_roms(5, &table), 0);
  EXPECT_EQ(audit_verify_roms(5, capture_print), AUDIT_NOT_FOUND);
  EXPECT_EQ(printed, "");
}

// A file over 2 GB was printed with a negative length, and one of 4 GB or
// more was taken for a missing file, so a clone whose own image it was
// passed for a clone with nothing of its own and nothing was said.
TEST_F(AuditTest, FilesOfSeveralGigabytesAreToldWithTheirTrueLength) {
  const std::string over_2gb = roms_.write("tbig/big.bin", "b");
  const std::string over_4gb = roms_.write("tbig/huge.bin", "h");
  // The lengths are chosen around 32-bit limits: 2^31 + 1 = 2147483649 does not fit a signed
  // 32-bit integer, and 5 * 2^30 = 5368709120 does not fit an unsigned one.
  ASSERT_EQ(::truncate(over_2gb.c_str(), (2ll << 30) + 1), 0);  // sparse: no disk space
  ASSERT_EQ(::truncate(over_4gb.c_str(), 5ll << 30), 0);
  const RomModule parent_list[] = {ROM_REGION(0x1000), ROM_LOAD("p.bin", 0, 4, crc_of("pppp")), ROM_END};
  const RomModule big_list[] = {ROM_REGION(0x1000), ROM_LOAD("big.bin", 0, 4, 0x11111111), ROM_END};
  const RomModule huge_list[] = {ROM_REGION(0x1000), ROM_LOAD("huge.bin", 0, 4, 0x22222222), ROM_END};
  GameDefinition parent = game("tpar", parent_list);
  // The parent has no directory and is reached only through clone_of. Being a clone matters here:
  // if its one image were taken for missing, the verdict would no longer be AUDIT_INCORRECT.
  GameDefinition g = game("tbig", big_list, &parent);
  use_games({&g});
  EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_INCORRECT);
  // A wrong length is reported ahead of a wrong checksum, so the made-up listed CRC appears only
  // as the expected value.
  EXPECT_EQ(printed, "tbig    : big.bin            4 bytes 11111111 INCORRECT LENGTH: 2147483649\n");
  printed.clear();
  g.rom_list = huge_list;
  EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_INCORRECT);
  EXPECT_EQ(printed, "tbig    : huge.bin           4 bytes 22222222 INCORRECT LENGTH: 5368709120\n");
}

TEST_F(AuditTest, ListsThatCannotBeAudited) {
  roms_.write("tlist/a.bin", "aaaa");
  const RomModule regions_only[] = {ROM_REGION(0x1000), ROM_REGION(0x2000), ROM_END};
  const RomModule no_region_first[] = {ROM_LOAD("a.bin", 0, 4, 0), ROM_END};
  const RomModule continuation_first[] = {ROM_REGION(0x1000), ROM_CONTINUE(0, 4), ROM_END};
  const RomModule reload_first[] = {ROM_REGION(0x1000), ROM_RELOAD(0, 4), ROM_END};
  // a.bin is on disk and its entry is well formed, but the one bad entry after it makes the whole
  // list count as nothing.
  const RomModule named_without_length[] = {ROM_REGION(0x1000), ROM_LOAD("a.bin", 0, 4, 0),
                                            ROM_LOAD("b.bin", 4, 0, 0), ROM_END};
  const RomModule good[] = {ROM_REGION(0x1000), ROM_LOAD("a.bin", 0, 4, crc_of("aaaa")), ROM_END};
  struct Case {
    const char* what;
    const RomModule* list;
    const char* name;
  } cases[] = {
      {"no ROM list", nullptr, "tlist"},
      {"only regions", regions_only, "tlist"},
      {"no region first", no_region_first, "tlist"},
      {"continuation where an image begins", continuation_first, "tlist"},
      {"reload where an image begins", reload_first, "tlist"},
      {"a named entry without a length", named_without_length, "tlist"},
      {"no set on disk", good, "tnoset"},
  };
  for (const Case& c : cases) {
    GameDefinition g = game(c.name, c.list);
    use_games({&g});
    const RomAuditEntry* table = nullptr;
    EXPECT_EQ(audit_collect_roms(0, &table), 0) << c.what;
    EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_NOT_FOUND) << c.what;
  }
  EXPECT_EQ(printed, "");
  // Positions outside the list give 0 even with a null table pointer.
  EXPECT_EQ(audit_collect_roms(-1, nullptr), 0);
  EXPECT_EQ(audit_collect_roms(DRIVER_COUNT + 5, nullptr), 0) << "past the end of the list";
}

TEST_F(AuditTest, ArchiveMembersByNameAndByCrc) {
  // The shared fixture tree: "tgame" is a directory (a.bin) and an archive
  // (a member "Sub/Z.BIN").
  set_paths(std::string(VELT_BINARY_DIR) + "/fixtures/files/tree/ROMS", samples_.path());
  // z.bin fits the member "Sub/Z.BIN" once folder and case are ignored. renamed.bin asks for the
  // same size and CRC under a name the archive lacks, so only its CRC can find it.
  const RomModule list[] = {ROM_REGION(0x10000),
                            ROM_LOAD("a.bin", 0, FIXTURE_ROM_A_SIZE, FIXTURE_ROM_A_CRC),
                            ROM_LOAD("z.bin", 0x1000, FIXTURE_ROM_B_SIZE, FIXTURE_ROM_B_CRC),
                            ROM_LOAD("renamed.bin", 0x2000, FIXTURE_ROM_B_SIZE, FIXTURE_ROM_B_CRC),
                            ROM_END};
  GameDefinition g = game("tgame", list);
  use_games({&g});
  EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_CORRECT) << printed;
}

TEST_F(AuditTest, TablesGrowAndLongNamesAreCut) {
  const std::string long_name = "a_rather_long_file_name.bin";
  roms_.write("tmany/" + long_name, "1234");
  std::vector<std::string> names;
  std::vector<RomModule> list{ROM_REGION(0x100000), ROM_LOAD(long_name.c_str(), 0, 4, crc_of("1234"))};
  for (int i = 0; i < 150; ++i) names.push_back(std::string("m").append(std::to_string(i)) + ".bin");
  // The names are complete before any c_str() is taken, since growing that vector could move the
  // strings and leave the modules with dangling pointers. The made-up CRCs start at 0x1000 so that
  // none is 0, which would mean no good dump; m149.bin gets 0x1000 + 149 = 0x1095.
  for (uint32_t i = 0; i < 150; ++i) list.push_back(ROM_LOAD(names[i].c_str(), 4 + 4 * i, 4, 0x1000 + i));
  list.push_back(ROM_END);
  GameDefinition g = game("tmany", list.data());
  use_games({&g});
  const RomAuditEntry* table = nullptr;
  ASSERT_EQ(audit_collect_roms(0, &table), 151);
  // The name has 27 characters and the table keeps the first 19, "a_rather_long_file_".
  EXPECT_STREQ(table[0].name, long_name.substr(0, 19).c_str());
  EXPECT_EQ(table[0].status, AUDIT_STATUS_GOOD) << "looked for by its whole name";
  EXPECT_EQ(table[150].status, AUDIT_STATUS_NOT_FOUND);
  EXPECT_EQ(audit_verify_roms(0, capture_print), AUDIT_INCORRECT);
  EXPECT_NE(printed.find("tmany   : m149.bin           4 bytes 00001095 NOT FOUND\n"), std::string::npos);
}

TEST_F(AuditTest, SampleSets) {
  samples_.write("tsam/a.sam", "sample a");
  samples_.write("tshared/b.sam", "sample b");
  using Names = std::vector<const char*>;
  struct Case {
    const char* what;
    const char* game;
    Names names;  // without the null end
    // Number of missing samples, or -1 when neither the game's own set nor a shared one exists; 0
    // means that nothing is missing.
    int collected;
    int verdict;
    std::string lines;
  } cases[] = {
      {"an empty list", "tsam", {}, 0, AUDIT_CORRECT, ""},
      {"own and shared set, an empty name between", "tsam", {"*tshared", "a.sam", "", "b.sam"}, 0,
       AUDIT_CORRECT, ""},
      {"missing in both sets", "tsam", {"*tshared", "a.sam", "c.sam", "", "d.sam"}, 2,
       AUDIT_INCORRECT, "tsam    : c.sam NOT FOUND\ntsam    : d.sam NOT FOUND\n"},
      {"no shared set named", "tsam", {"a.sam", "b.sam"}, 1, AUDIT_INCORRECT,
       "tsam    : b.sam NOT FOUND\n"},
      {"only the shared set exists", "tnosam", {"*tshared", "b.sam"}, 0, AUDIT_CORRECT, ""},
      {"no set at all", "tnosam", {"*tnoshare", "b.sam"}, -1, AUDIT_NOT_FOUND, ""},
      {"a bare star names no set", "tnosam", {"*", "b.sam"}, -1, AUDIT_NOT_FOUND, ""},
  };
  for (Case& c : cases) {
    // The audit reads the names up to a null pointer. It is added before data() is taken below,
    // because push_back may move the array; this is also why the loop variable is not const.
    c.names.push_back(nullptr);
    GameDefinition g = game(c.game, nullptr);
    g.sample_files = c.names.data();
    use_games({&g});
    const MissingSample* table = nullptr;
    EXPECT_EQ(audit_collect_missing_samples(0, &table), c.collected) << c.what;
    printed.clear();
    EXPECT_EQ(audit_verify_samples(0, capture_print), c.verdict) << c.what;
    EXPECT_EQ(printed, c.lines) << c.what;
  }
  // A null sample list gets the same verdict as an empty one: nothing is required, so nothing is
  // wrong.
  GameDefinition none = game("tsam", nullptr);  // no sample list
  use_games({&none});
  EXPECT_EQ(audit_verify_samples(0, capture_print), AUDIT_CORRECT);
}

}  // namespace
