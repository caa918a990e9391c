/*
 * Runs the option menus directly, pass by pass, against a small list of input ports, and checks
 * the state they return and the rows they change. A menu state is the selected line plus 1, with
 * 0x100 added while it waits for a key; 0 goes back and -1 closes everything. Machine points into
 * the fixture's own vector, so results are read straight from it. The second half builds a Neo-Geo
 * game to check the tile viewer at two screen depths and across pages.
 */
#include "ui/uimenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/coins.h"
#include "host/input.h"
#include "input/input_ports.h"
#include "support/host/ui_canvas.h"
#include "ui/uifont.h"

namespace {

// The running input ports of a test: a copy it may change.
class PortsFixture : public testing::Test {
 protected:
  // Machine keeps a plain pointer into ports_, so a test may change rows in place but must call
  // use() again to change the length of the list.
  void use(std::vector<InputPort> ports) {
    ports_ = std::move(ports);
    Machine->input_ports = ports_.data();
  }
  // The default-keys menu writes to a global table, which would otherwise carry over into later
  // tests.
  void TearDown() override { inputport_defaults_reset(); }
  UiCanvas canvas_{304, 224, 0, 0, 304, 224};
  UiKeys keys_;
  std::vector<InputPort> ports_;
};

constexpr InputPort port_start{0, 0, IPT_PORT, nullptr, 0, 0};
constexpr InputPort port_end{0, 0, IPT_END, nullptr, 0, 0};
// A switch row holds its mask and the current bits. The setting rows right after it hold the
// values it can take, in the same default_value field.
InputPort dip_name(uint16_t mask, uint16_t current, const char* name) {
  return {mask, current, IPT_DIPSWITCH_NAME, name, IP_KEY_NONE, IP_JOY_NONE};
}
InputPort dip_setting(uint16_t value, const char* name, uint32_t flags = 0) {
  return {0, value, IPT_DIPSWITCH_SETTING | flags, name, IP_KEY_NONE, IP_JOY_NONE};
}

TEST_F(PortsFixture, DipSwitchWithoutAMatchingSettingShowsInvalidAndArrowsPickTheFirst) {
  // 0x02 matches none of the settings, so an arrow in either direction goes to the first one,
  // 0x00. From there Right passes over 0x01, which carries IPF_CHEAT, to 0x03.
  struct Case {
    uint16_t current;
    int key;
    uint16_t after;
    bool invalid;
  } cases[] = {
      {.current = 0x02, .key = HOST_RIGHT, .after = 0x00, .invalid = true},
      {.current = 0x02, .key = HOST_LEFT, .after = 0x00, .invalid = true},
      {.current = 0x00, .key = HOST_RIGHT, .after = 0x03, .invalid = false},   // skips the cheat-only setting
      {.current = 0x03, .key = HOST_RIGHT, .after = 0x03, .invalid = false},   // the last stays
      {.current = 0x03, .key = HOST_LEFT, .after = 0x00, .invalid = false},
  };
  for (const Case& c : cases) {
    use({port_start, dip_name(0x03, c.current, "Lives"), dip_setting(0x00, "One"),
         dip_setting(0x01, "Two", IPF_CHEAT), dip_setting(0x03, "Three"), port_end});
    canvas_.clear();
    const int state = ui_dip_switch_menu(1);
    EXPECT_EQ(state, 1);
    // Lines "Lives" + sub-item and the return line: 22 characters wide.
    const int left = (304 - 22 * 6) / 2, y = (224 - 28) / 2 + 4;
    const std::string sub = c.invalid ? "INVALID" : c.current == 0 ? "One" : "Three";
    // The sub-item is aligned to the right, one column in from the end: "Three" starts at 86 + (22
    // - 1 - 5) x 6 - 3 = 179.
    EXPECT_TRUE(canvas_.text_at(sub, left + (22 - 1 - static_cast<int>(sub.size())) * 6 - 3, y)) << c.current;
    keys_.tap(c.key, [] { return ui_dip_switch_menu(1); });
    EXPECT_EQ(ports_[1].default_value, c.after) << c.current << " key " << c.key;
  }
}

TEST_F(PortsFixture, ExitKeysOfAMenu) {
  use({port_start, dip_name(0x01, 0x00, "Flip"), dip_setting(0x00, "Off"), dip_setting(0x01, "On"), port_end});
  struct Case {
    int state, key, result;
  } cases[] = {
      {.state = 1, .key = HOST_ESC, .result = 0},     // back to the top level
      {.state = 1, .key = HOST_TAB, .result = -1},    // close the whole menu
      {.state = 2, .key = HOST_ENTER, .result = 0},   // on "Return to Main Menu"
      {.state = 1, .key = HOST_ENTER, .result = 1},
      {.state = 2, .key = HOST_DOWN, .result = 1},    // wraps to the first line
      {.state = 1, .key = HOST_UP, .result = 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys_.tap(c.key, [&] { return ui_dip_switch_menu(c.state); }), c.result) << c.state << " " << c.key;
  use({port_start, port_end});
  EXPECT_EQ(ui_dip_switch_menu(1), 0) << "nothing to show";
}

TEST_F(PortsFixture, AnalogSettingsStayWithin1And255) {
  // Packs both settings into the type word of the extension row, sensitivity from bit 8 and delta
  // from bit 16: analog(50, 20) adds 0x143200 to it. The menu changes them there, not in the
  // paddle's own row.
  auto analog = [](int sensitivity, int delta) {
    return std::vector<InputPort>{
        port_start,
        {0xff, 0x80, IPT_PADDLE, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
        {0, 0xff, IPT_EXTENSION | (static_cast<uint32_t>(sensitivity) << 8) | (static_cast<uint32_t>(delta) << 16),
         IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
        port_end};
  };
  struct Case {
    int line, start, key, after;
  } cases[] = {
      {.line = 0, .start = 1, .key = HOST_LEFT, .after = 1},
      {.line = 0, .start = 255, .key = HOST_RIGHT, .after = 255},
      {.line = 0, .start = 10, .key = HOST_RIGHT, .after = 11},
      {.line = 2, .start = 1, .key = HOST_LEFT, .after = 1},
      {.line = 2, .start = 255, .key = HOST_RIGHT, .after = 255},
      {.line = 2, .start = 100, .key = HOST_LEFT, .after = 99},
  };
  for (const Case& c : cases) {
    use(analog(c.line == 2 ? c.start : 50, c.line == 0 ? c.start : 20));
    keys_.tap(c.key, [&] { return ui_analog_menu(c.line + 1); });
    const int shift = c.line == 0 ? 16 : 8;
    EXPECT_EQ(static_cast<int>((ports_[2].type >> shift) & 0xff), c.after) << c.line << " from " << c.start;
  }
  use(analog(50, 20));
  keys_.tap(HOST_RIGHT, [] { return ui_analog_menu(2); });
  EXPECT_TRUE(ports_[1].type & IPF_REVERSE);
  keys_.tap(HOST_LEFT, [] { return ui_analog_menu(2); });
  EXPECT_FALSE(ports_[1].type & IPF_REVERSE);
  keys_.tap(HOST_RIGHT, [] { return ui_analog_menu(4); });   // "Return to Main Menu"
  EXPECT_EQ(ports_[2].type, analog(50, 20)[2].type);
}

TEST_F(PortsFixture, EscWhileWaitingKeepsADefaultKeyButResetsAGameKey) {
  use({port_start, {0x01, 0x01, IPT_BUTTON1, IP_NAME_DEFAULT, 44, IP_JOY_DEFAULT}, port_end});
  // The first row the default-keys menu lists.
  int row = 0;
  // Has to skip the same rows as the menu does, since state 1 below means the first row the menu
  // lists and the result is looked up at this index.
  while (!inputport_defaults[row].name || inputport_defaults[row].key == IP_KEY_NONE ||
         (inputport_defaults[row].type & (IPF_UNUSED | IPF_CHEAT)))
    ++row;
  inputport_defaults_reset();
  const uint16_t default_key = inputport_defaults[row].key;
  // Esc means two things during the wait. In the defaults it keeps the key as it was; for the game
  // it puts IP_KEY_DEFAULT in place of key 44.
  struct Case {
    int (*menu)(int);
    int key;
    bool game;
    uint16_t after;
  } cases[] = {
      {.menu = ui_default_keys_menu, .key = HOST_ESC, .game = false, .after = default_key},
      {.menu = ui_default_keys_menu, .key = 30, .game = false, .after = 30},
      {.menu = ui_game_keys_menu, .key = HOST_ESC, .game = true, .after = IP_KEY_DEFAULT},
      {.menu = ui_game_keys_menu, .key = 30, .game = true, .after = 30},
  };
  for (const Case& c : cases) {
    ports_[1].key = 44;
    inputport_defaults_reset();
    int state = keys_.tap(HOST_ENTER, [&] { return c.menu(1); });
    EXPECT_EQ(state, 0x100 + 1);
    // A pass without a new key has to keep waiting, and the Enter that began the wait must not be
    // taken as the answer.
    state = c.menu(state);
    EXPECT_EQ(state, 0x100 + 1) << "still waiting";
    state = keys_.tap(c.key, [&] { return c.menu(state); });
    EXPECT_EQ(state, 1) << "the wait ended on the line";
    EXPECT_EQ(c.game ? ports_[1].key : inputport_defaults[row].key, c.after) << c.key;
  }
}

TEST(UiBookkeeping, CountsOrNaAndTheReturnLine) {
  // The counters are global, so they are cleared before and after. A count that was not set since
  // then is shown as NA; index 1 is coin B.
  coins_reset();
  char text[256];
  ui_bookkeeping_text(text, sizeof text);
  const std::string back = std::string("\t") + UI_GLYPH_ARROW_RIGHT + " Return to Main Menu " + UI_GLYPH_ARROW_LEFT;
  EXPECT_EQ(std::string(text), "Tickets dispensed: NA\n\nCoin A: NA\nCoin B: NA\nCoin C: NA\n" + back);
  coin_count_set(1, 12);
  tickets_dispensed_set(3);
  ui_bookkeeping_text(text, sizeof text);
  EXPECT_EQ(std::string(text), "Tickets dispensed: 3\n\nCoin A: NA\nCoin B: 12\nCoin C: NA\n" + back);
  // Ten bytes leave room for nine characters and the closing NUL, so the text is cut in the middle
  // of a word.
  char small[10];
  ui_bookkeeping_text(small, sizeof small);
  EXPECT_EQ(std::string(small), "Tickets d");
  coins_reset();
}

}  // namespace

#include <memory>

#include "drivers/neogeo_sprites.h"
#include "drivers/neogeo_video.h"
#include "video/graphics_decode.h"
#include "ui/uicodes.h"
#include "host/display.h"
#include "support/machine_sandbox.h"
#include "support/neogeo_tiles.h"

namespace {

// A Neo-Geo game for the viewer: its sprite tiles in regions 2 and 3 (set
// 2, whose decode entry only lends a colour table, as the driver's does) and
// two small sets 0 and 1 before them.
class NeogeoViewerMachine {
 public:
  // Fills in the global Machine by hand, with the regions, colour table and sets in place before
  // neogeo_screen_setup_mvs runs. Machine holds plain pointers to members of this object, so it
  // has to live as long as they are used.
  explicit NeogeoViewerMachine(const std::vector<neogeo_tiles::TilePixels>& tiles) {
    machine_.visible_rect = ClipRect{8, 311, 0, 223};
    machine_.screen_flags = VIDEO_MODIFIES_PALETTE;
    machine_.graphics_decode_list = decode_;
    MachineSandbox::use_machine(machine_, nullptr, 0);
    bios_.name = "neogeo";
    game_.clone_of = &bios_;
    game_.name = "fixtst";
    game_.machine = &machine_;
    Machine->game = &game_;
    neogeo_tiles::load_mvs_regions(tiles, region2_, region3_);
    Machine->memory_region[2] = region2_.data();
    Machine->memory_region_length[2] = static_cast<uint32_t>(region2_.size());
    Machine->memory_region[3] = region3_.data();
    Machine->memory_region_length[3] = static_cast<uint32_t>(region3_.size());
    // 256 colour codes of 16 pens make 4096 entries. An entry maps to 0x100 plus its index, so a
    // drawn pixel tells its code and pen: code 1, pen 5 gives 0x115.
    for (int i = 0; i < 4096; ++i) lookup_[static_cast<size_t>(i)] = static_cast<uint16_t>(0x100 + i);
    sprites_.width = sprites_.height = 16;
    sprites_.color_lookup = lookup_.data();
    sprites_.color_code_count = 256;
    sprites_.pens_per_code = 16;
    for (auto& g : Machine->graphics) g = nullptr;
    // Slots 0 and 1 share one set, which small_set_ owns and frees once.
    Machine->graphics[0] = Machine->graphics[1] = small_set_.get();
    Machine->graphics[2] = &sprites_;
    EXPECT_EQ(neogeo_screen_setup_mvs(), 0);
  }
  // The body runs before the members are destroyed, so the regions and the sandbox still exist
  // during the teardown.
  ~NeogeoViewerMachine() { neogeo_screen_teardown(); }
  NeogeoViewerMachine(const NeogeoViewerMachine&) = delete;
  NeogeoViewerMachine& operator=(const NeogeoViewerMachine&) = delete;
  // Makes the game the running one again (after a canvas took its place).
  void use() {
    Machine->machine = &machine_;
    Machine->game = &game_;
  }

 private:
  static constexpr ElementLayout small_ = {.width = 8, .height = 8, .total = 4, .planes = 1, .plane_bit_offset = {0},
                                           .column_bit_offset = {0, 1, 2, 3, 4, 5, 6, 7},
                                           .row_bit_offset = {0, 8, 16, 24, 32, 40, 48, 56}, .element_increment = 64};
  static constexpr ElementLayout placeholder_ = [] {
    ElementLayout layout{};
    layout.width = layout.height = 16;
    layout.total = 20;
    layout.planes = 1;
    return layout;
  }();
  // Declared ahead of the data below it, so it is destroyed after that data.
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  const GraphicsDecodeEntry decode_[4] = {
      {0, 0, &small_, 0, 1}, {0, 0, &small_, 0, 1}, {0, 0, &placeholder_, 0, 256}, {-1, 0, nullptr, 0, 0}};
  GameDefinition bios_{}, game_{};
  std::vector<uint8_t> region2_, region3_;
  std::vector<uint16_t> lookup_ = std::vector<uint16_t>(4096);
  GraphicsSet sprites_;
  std::unique_ptr<GraphicsSet, void (*)(GraphicsSet*)> small_set_{
      decode_graphics_set(std::vector<uint8_t>(64, 0), small_), free_graphics_set};
};

// The viewer's page of a Neo-Geo game's sprite tiles: drawn by the tile
// drawer that fits the screen's depth.
TEST(UiGraphicsViewer, NeogeoSpriteTilesAreDrawnAtTheScreensDepth) {
  for (int depth : {8, 16}) {
    neogeo_tiles::TilePixels five{}, nine{};
    for (auto& row : five) row.fill(5);
    for (auto& row : nine) row.fill(9);
    NeogeoViewerMachine neogeo({five, nine});
    std::unique_ptr<PixelBitmap, void (*)(PixelBitmap*)> screen(osd_bitmap_build(320, 256, depth), osd_bitmap_discard);
    Machine->screen = screen.get();
    Machine->ui_view_left = 8;
    Machine->ui_view_top = 0;
    Machine->ui_view_width = 304;
    Machine->ui_view_height = 224;
    Machine->ui_glyph_height = 8;
    EXPECT_EQ(ui_graphics_page_draw(2, 1, 0, 19, 19 * 13), 1) << "two tiles";
    auto pixel = [&](int x, int y) {
      return depth == 16 ? reinterpret_cast<uint16_t*>(screen->rows[y])[x] : screen->rows[y][x];
    };
    const int mask = depth == 16 ? 0xffff : 0xff;
    // The spots are opposite corners of the two 16 x 16 tiles, which start at x 8 and 24 and at y
    // 9, one glyph height plus 1. At depth 8 just the low byte is compared: 0x115 becomes 0x15.
    struct Spot {
      int x, y, pen;
    } spots[] = {{8, 9, 0x100 + 16 + 5}, {23, 24, 0x100 + 16 + 5}, {24, 9, 0x100 + 16 + 9}, {39, 24, 0x100 + 16 + 9}};
    for (const Spot& s : spots) EXPECT_EQ(pixel(s.x, s.y), s.pen & mask) << "depth " << depth << " at " << s.x;
    EXPECT_EQ(pixel(40, 9), 0) << "depth " << depth;
    // The bitmap is freed at the end of this pass, so Machine lets go of it first.
    Machine->screen = nullptr;
  }
}

// F4's viewer pages through every sprite tile of a Neo-Geo game, not only
// as many as the placeholder layout of its decode entry counts.
TEST(UiGraphicsViewer, PagesThroughEveryNeogeoSpriteTile) {
  NeogeoViewerMachine neogeo(std::vector<neogeo_tiles::TilePixels>(600));
  ASSERT_EQ(neogeo_sprite_tile_count, 600u);
  UiCanvas canvas(320, 256, 8, 0, 304, 224);
  neogeo.use();
  UiKeys keys;
  // A page is 19 x 13 tiles: Right twice to the sprite tiles, then Page Down.
  bool second_page = false;
  // Called with the number n of the present. The zeros between the keys leave them released for
  // one present, so the next entry counts as a new press.
  UiPresents presents([&](int n) {
    const int held[] = {0, HOST_RIGHT, 0, HOST_RIGHT, 0, KEY_CODE_PGDN, 0, HOST_ESC};
    for (int key : {HOST_RIGHT, KEY_CODE_PGDN, HOST_ESC}) input_script_key(key, 0);
    if (n < 8 && held[n]) input_script_key(held[n], 1);
    // A page holds 19 x 13 = 247 tiles, so the second one runs from 0xf7 to 493 = 0x1ed. The
    // result is gathered with |= because other pages carry other titles.
    second_page |= canvas.text_at("GFXSET 2 COLOR 0 CODE f7-1ed", 0, 0);
    // Presses Esc again after 20 presents, so that the viewer also ends if the one at n = 7 did
    // not close it.
    if (n > 20) input_script_key(HOST_ESC, 1);
  });
  ui_graphics_viewer();
  EXPECT_TRUE(second_page);
  input_script_key(HOST_ESC, 0);
}

}  // namespace
