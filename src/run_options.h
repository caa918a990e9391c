// The options of one run, as the core reads them. The front end fills the
// record before play_game; the lifecycle and the components it starts read
// it and nothing else of the host's settings.
#pragma once

#include <cstdint>
#include <cstdio>

struct GameFile;  // osd.h

struct RunOptions {
  FILE* log_file;           // "-log"; null otherwise
  GameFile* record_file;    // "-record"
  GameFile* playback_file;  // "-playback"
  int debug;
  uint8_t cheat;
  uint8_t skip_notice;      // no option sets it; skips the notice and open messages
  int samplerate;           // 0 when "soundcard" is 0
  int samplebits;
  uint8_t spare_flag;
  uint8_t samples;
  int norotate, ror, rol, flipx, flipy;
  int beam;                 // 16.16 fixed point, 65536..1048576
  int flicker;              // 0..255
  uint8_t translucency, antialias, artwork;
  int clock;                // "clock": the Neo-Geo main processor in MHz
  int altloader;            // "altloader": the Neo-Geo sprite ROMs' second loader
  int force16;              // "force16" (also set by "eagle"): 16-bit video
  const char* savepath;     // "savepath": the folder of the Neo-Geo quick saves
  const char* cheatfile;    // "cheatfile": ';'-separated cheat file names
  int ym3812_emulate;       // 1 when "ym3812opl" is 0: the YM3812 emulated, not on the card
};

extern RunOptions options;
