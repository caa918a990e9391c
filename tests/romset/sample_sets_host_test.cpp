/*
 * Checks load_samples() and unload_samples() on prepared sample files and on files built by a
 * test. A list of names becomes a set with one slot for each name, and a file that cannot be used
 * leaves its slot null without failing the load. The search paths and options.samples are global
 * and must be set before a load.
 */
#include "romset/sample_sets.h"

#include <gtest/gtest.h>

#include <string>

#include "host/fileio.h"
#include "host/options.h"
#include "support/temp_dir.h"

namespace {

// Each test that uses the prepared tree calls this itself, because other tests point the global
// file cache elsewhere.
void use_sample_tree() {
  std::string samples = std::string(VELT_BINARY_DIR) + "/fixtures/files/tree/SAMPLES";
  file_cache_setup(samples.c_str(), samples.c_str());
  fileio_set_romdir(nullptr);
}

}  // namespace

TEST(SamplesTest, LoadsGoodFilesAndLeavesBadOnesNull) {
  use_sample_tree();
  options.samples = 1;
  const char* const names[] = {"*shared", "one.sam", "two.sam", "zero.sam", "short.sam",
                               "long.sam", "magic.sam", "", "absent.sam", nullptr};
  // The leading name with a star selects the shared set and takes no slot, so the nine names give
  // eight slots and sample[i] belongs to names[i + 1].
  SampleSet* set = load_samples(names, "tgame");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->total, 8u);
  ASSERT_EQ(set->sample.size(), 8u);
  // one.sam comes from the game's own set, not the shared one.
  ASSERT_NE(set->sample[0], nullptr);
  EXPECT_EQ(set->sample[0]->length, 100u);
  EXPECT_EQ(set->sample[0]->frequency, 11025u);
  EXPECT_EQ(set->sample[0]->resolution, 8);
  EXPECT_EQ(set->sample[0]->volume, 200);
  EXPECT_EQ(set->sample[0]->data[99], 99);
  // two.sam is only in the shared archive.
  ASSERT_NE(set->sample[1], nullptr);
  EXPECT_EQ(set->sample[1]->resolution, 16);
  EXPECT_EQ(set->sample[1]->frequency, 22050u);
  // Length 0, a short header, a length beyond the file, a wrong magic, an
  // empty name and a missing file.
  for (size_t i = 2; i < 8; i++) EXPECT_EQ(set->sample[i], nullptr) << names[i + 1];
  unload_samples(set);
  // Null is accepted, so a caller can pass on whatever load_samples returned.
  unload_samples(nullptr);
}

TEST(SamplesTest, NullResults) {
  use_sample_tree();
  const char* const names[] = {"one.sam", nullptr};
  const char* const shared_only[] = {"*shared", nullptr};
  const char* const empty[] = {nullptr};
  // The same list is loadable in the test above, so the null here comes from the switch alone.
  options.samples = 0;
  EXPECT_EQ(load_samples(names, "tgame"), nullptr);
  options.samples = 1;
  EXPECT_EQ(load_samples(shared_only, "tgame"), nullptr);
  EXPECT_EQ(load_samples(empty, "tgame"), nullptr);
  EXPECT_EQ(load_samples(nullptr, "tgame"), nullptr);
}

TEST(SamplesTest, AnUnknownResolutionKeepsItsEntryWithoutItsData) {
  struct Case {
    uint8_t resolution;
    uint8_t first_byte;  // of the data as loaded
  };
  const Case cases[] = {{8, 0x5a}, {16, 0x5a}, {12, 0}, {0, 0}, {255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.resolution));
    TempDir dir;
    // The length is passed because the literal holds zero bytes. After the magic come the data
    // length 4 and the rate 0xac44, which is 44100, both with the low byte first. Resolution,
    // volume and two zero bytes complete the 16-byte header.
    std::string file("VELT\x04\0\0\0\x44\xac\0\0", 12);
    file += char(c.resolution);
    file += std::string("\x80\0\0", 3);
    file += "\x5a\x5a\x5a\x5a";
    dir.write("tgame/odd.sam", file);
    file_cache_setup(dir.path().c_str(), dir.path().c_str());
    fileio_set_romdir(nullptr);
    options.samples = 1;
    const char* const names[] = {"odd.sam", nullptr};
    SampleSet* set = load_samples(names, "tgame");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->sample[0], nullptr);
    EXPECT_EQ(set->sample[0]->resolution, c.resolution);
    EXPECT_EQ(set->sample[0]->frequency, 44100u);
    EXPECT_EQ(set->sample[0]->volume, 0x80);
    // The data keeps its announced size even when the resolution is unknown; its first byte then
    // stays 0 instead of the file's 0x5a.
    ASSERT_EQ(set->sample[0]->data.size(), 4u);
    EXPECT_EQ(set->sample[0]->data[0], c.first_byte);
    unload_samples(set);
  }
}
