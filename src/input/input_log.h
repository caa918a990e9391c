// Input logs: everything the game reads from its input ports, recorded so
// that a later run replays the same game.
// A log is a 32-byte header (the game's short name, zero-padded; a log whose
// first byte is not an ASCII letter or digit has none) followed by 16-bit
// words, high byte first: 16 per computation of the ports, 1 per
// computation of an analog port. Playback wins over recording; at the end of
// a log playback falls back to live input.
// The input ports call inplog_after_frame / inplog_after_analog; the
// logs are those main opened for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A byte stream a log is read from or written to; either operation returns
// the bytes it moved.
struct InputLogStream {
  void* context;
  size_t (*read)(void* context, uint8_t* data, size_t length);
  size_t (*write)(void* context, const uint8_t* data, size_t length);
};

// A stream over bytes in memory (tests, and logs held whole).
struct InputLogBuffer {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};
InputLogStream inplog_buffer_stream(InputLogBuffer& buffer);

struct GameFile;  // osd.h
// A stream over a game file (osd_file_read / osd_file_write).
InputLogStream inplog_game_file_stream(GameFile* file);

constexpr size_t INPLOG_HEADER_SIZE = 32;

// Reads the header of a log to play back. Returns 1 with the short name in
// name_out (always zero-terminated) when the log has one; returns 0 when it
// has none, and then the bytes read are kept and played back first, so a
// headerless log loses nothing even on a stream that cannot seek.
int inplog_read_header(const InputLogStream& stream, char name_out[INPLOG_HEADER_SIZE + 1]);

// The pair every caller uses (the program, its tests): the header a
// recording starts with and the game a playback finds in it.
// Writes the short name zero-padded to 32 bytes; 0 on success, 1 when the
// name does not fit (nothing is written) or the write fails.
int inplog_write_header(const InputLogStream& stream, const char* short_name);
// Reads the header of a log to play back and chooses the built-in game of
// exactly that name (letter case counts), else the one `define_game` finds
// for it ("neogeo.drv"; null: none), which returns the game's index or -1,
// with a reason of its own in why_out when it has one. Returns the game's
// index in drivers[], or -1 with the reason in why_out; the reason is null
// when the log has no header: it is played back from its first byte for a
// game named elsewhere.
using InputLogGameDefiner = int (*)(const char* name, const char** why_out);
int inplog_choose_game(const InputLogStream& stream, InputLogGameDefiner define_game, const char** why_out);

// Without attached streams the logs are the game files main opened
// (RunOptions.playback_file and record_file). inplog_attach
// sets streams of its own instead (null: none) until inplog_detach. Playback
// bytes kept by inplog_read_header for the same stream context stay in front.
void inplog_attach(const InputLogStream* playback, const InputLogStream* record);
void inplog_detach();
int inplog_active();     // 1 while a log is played back or recorded
int inplog_recording();  // 1 while a log is recorded (not while one is played back)
// 1 when a write to the log being recorded failed: the failure was reported
// (output_write_failed) and the recording ended there.
int inplog_record_failed();

void inplog_after_frame(uint16_t values[16]);
void inplog_after_analog(uint16_t* value);
