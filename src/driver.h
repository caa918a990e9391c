// Game and machine definitions: the static records that describe a game and
// its hardware, and the single running MachineState.
//
// The instances live in src/drivers/neogeo; the core reads them and writes
// only the fields named at each writer (run-game, machine init, "force16",
// the "neogeo.drv" loader). Records of other components (memory maps, ROM
// lists, input ports, graphics layouts, bitmaps, samples) are declared in
// their own headers and referred to here by pointer.
#pragma once

#include <cstdint>

struct MemoryMapEntry;   // machine/memory.h
struct PortMapEntry;     // machine/memory.h
struct RomModule;        // romset/rom_loader.h
struct InputPort;        // input/input_ports.h
struct GraphicsDecodeEntry;  // video/graphics_decode.h
struct GraphicsSet;      // video/graphics_decode.h
struct PixelBitmap;      // osd.h
struct SampleSet;        // romset/sample_sets.h

// Processor types; row N of the processor-interface table carries type N.
enum CpuType : int {
  CPU_DUMMY = 0,
  CPU_Z80 = 1,
  CPU_M6800 = 2,
  CPU_M6808 = 3,
  CPU_M68000 = 4,
  CPU_TMS34010 = 5,
  CPU_COUNT = 6,
};

// CpuDefinition.type_and_flags bits above the type byte.
constexpr uint32_t CPU_AUDIO_CPU = 0x8000;    // kept stopped while sound is off
constexpr uint32_t CPU_16BIT_PORT = 0x4000;   // Z80 with 16-bit port numbers
constexpr uint32_t CPU_FLAGS_MASK = 0xff00;   // bits 8-15: flags, not type

// GameDefinition.flags
constexpr uint32_t GAME_NOT_WORKING = 1;
constexpr uint32_t GAME_WRONG_COLORS = 2;
constexpr uint32_t GAME_IMPERFECT_COLORS = 4;
constexpr uint32_t GAME_NO_SOUND = 8;
constexpr uint32_t GAME_IMPERFECT_SOUND = 16;

// Orientation bits (GameDefinition.orientation, MachineState.orientation).
constexpr uint32_t ORIENTATION_FLIP_X = 1;
constexpr uint32_t ORIENTATION_FLIP_Y = 2;
constexpr uint32_t ORIENTATION_SWAP_XY = 4;

// MachineDefinition.screen_flags
constexpr uint32_t VIDEO_TYPE_VECTOR = 1;
constexpr uint32_t VIDEO_SUPPORTS_DIRTY = 2;
constexpr uint32_t VIDEO_MODIFIES_PALETTE = 4;
constexpr uint32_t VIDEO_SUPPORTS_16BIT = 8;
constexpr uint32_t VIDEO_UPDATE_BEFORE_VBLANK = 0x10;
constexpr uint32_t VIDEO_PIXEL_ASPECT_RATIO_1_2 = 0x20;

// MachineDefinition.sound_flags
constexpr uint32_t SOUND_SUPPORTS_STEREO = 1;

constexpr int MAX_CPU = 4;
constexpr int MAX_SOUND = 4;
constexpr int MAX_MEMORY_REGIONS = 10;
constexpr int MAX_GFX_ELEMENTS = 32;

// Inclusive rectangle.
struct ClipRect {
  int min_x, max_x, min_y, max_y;
};

// An interrupt function returns an interrupt code of the processor's core.
using InterruptFunction = int (*)();

struct CpuDefinition {
  uint32_t type_and_flags;
  int32_t clock;               // Hz
  uint32_t memory_region;      // 0-9
  const MemoryMapEntry* read_map;
  const MemoryMapEntry* write_map;
  const PortMapEntry* port_read_map;
  const PortMapEntry* port_write_map;
  InterruptFunction vblank_irq_gen;
  int32_t vblank_irq_count;    // calls per frame; <= 0 none
  InterruptFunction periodic_irq_gen;
  int32_t periodic_irq_rate;   // 0 none; 1-49999 per second; >= 50000 period in ns
  const void* reset_arg;       // Z80: DaisyChainEntry list or null
};

struct SoundDefinition {
  int32_t chip_type;           // SoundChipType; 0 ends the list
  const void* config;
};

struct MachineDefinition {
  CpuDefinition cpu[MAX_CPU];
  int32_t frame_rate;
  int32_t vblank_duration;     // microseconds
  int32_t frame_slice_count;   // < 1 counts as 1
  void (*hardware_reset)();
  uint32_t bitmap_width;
  uint32_t bitmap_height;
  ClipRect visible_rect;
  const GraphicsDecodeEntry* graphics_decode_list;
  uint32_t color_count;
  uint32_t color_lookup_length;
  void (*palette_prom_decode)(uint8_t* palette, uint16_t* colortable, const uint8_t* color_prom);
  uint32_t screen_flags;
  const void* reserved_hook;
  int (*screen_setup)();
  void (*screen_teardown)();
  void (*frame_draw)(PixelBitmap* bitmap, int full_refresh);
  uint32_t sound_flags;
  int (*sound_setup)();
  void (*sound_teardown)();
  void (*sound_each_frame)();
  SoundDefinition sound[MAX_SOUND];
};

struct GameDefinition {
  const char* source_path;
  const GameDefinition* clone_of;
  const char* name;
  const char* description;
  const char* year;
  const char* manufacturer;
  const char* credits;
  uint32_t flags;
  MachineDefinition* machine;
  void (*game_init)();
  const RomModule* rom_list;
  void (*after_rom_load)();
  void (*fill_opcode_copy)();
  const char* const* sample_files;
  const int32_t* adpcm_samples;       // {trigger, offset, length} triplets
  const InputPort* input_ports;
  const uint8_t* palette_prom;        // or ~region number, see palette
  const uint8_t* palette;
  const uint16_t* color_lookup;
  uint32_t orientation;
  int (*hiscore_restore)();
  void (*hiscore_store)();
};

struct MachineState {
  uint8_t* memory_region[MAX_MEMORY_REGIONS];
  uint32_t memory_region_length[MAX_MEMORY_REGIONS];
  GraphicsSet* graphics[MAX_GFX_ELEMENTS];
  PixelBitmap* screen;
  uint16_t* pens;
  uint16_t* color_lookup;
  const GameDefinition* game;
  MachineDefinition* machine;
  int32_t sample_rate;          // 0: sound off
  int32_t sample_bits;
  SampleSet* samples;
  InputPort* input_ports;
  uint32_t orientation;
  GraphicsSet* ui_glyphs;
  int32_t ui_glyph_width, ui_glyph_height;
  int32_t ui_view_left, ui_view_top, ui_view_width, ui_view_height;
  uint32_t ui_view_orientation;
};

// The running machine; zeroed static storage at start.
extern MachineState* Machine;
