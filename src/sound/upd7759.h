// NEC uPD7759 ADPCM speech (sound type 22, one chip). ROM mode plays
// numbered samples of a ROM with a table of contents at 5000, 6000 or
// 8000 Hz, resampled to the output rate (clock / 80) by the stream render.
// Data mode takes the ADPCM bytes through the start port; a periodic timer
// decodes them and asks the game for more. Every ROM read is bounded by
// the region. Start: 0, or 1 when the stream cannot be created.
#pragma once

constexpr int MAX_UPD7759 = 1;

struct Upd7759Config {
  int chip_count;  // 1
  int clock;       // Hz
  int volume;
  int region;
  int mode;  // 0 data mode, else ROM mode
  void (*data_request)(int chip);
};

int upd7759_sound_setup(const Upd7759Config* config);
void upd7759_sound_teardown();
void upd7759_sound_each_frame();
void upd7759_message_w(int chip, int data);
void upd7759_start_w(int chip, int data);
void upd7759_reset_w(int chip, int data);
int upd7759_busy_r(int chip);
int upd7759_rom_r(int chip, int offset);
int upd7759_0_rom_r(int offset);
int upd7759_1_rom_r(int offset);
int upd7759_find_sample(int number, int* offset, int* length, int* rate);
void upd7759_update(int chip, void* buffer, int count);
void upd7759_tick(int chip);

// Tests: the stream channel, the decoder level, whether a timer is held.
int upd7759_stream_channel(int chip);
int upd7759_signal(int chip);
int upd7759_timer_held(int chip);
