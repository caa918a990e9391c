/*
 * Replays or records the input port values as a stream of 16-bit words, through read and write
 * callbacks that may stand for a game file or a memory buffer. Each hook first calls select_logs,
 * which follows the files in options unless streams were attached, then either overwrites the live
 * values from the log or appends them to it. Bytes taken while looking for a header wait in the
 * shared state and are served before the stream. For that reason the header must be read before
 * playback starts, and from the same stream context.
 */
#include "input/input_log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "drivers/neogeo.h"
#include "osd.h"
#include "run_options.h"

namespace {

// The logs of the run; inplog_detach starts it afresh.
struct InputLogState {
  InputLogStream playback{};
  InputLogStream record{};
  bool playing = false;
  bool recording = false;
  bool record_failed = false;  // a write failed: nothing more is recorded
  // Set by inplog_attach; otherwise the logs are the game files main opened
  // (RunOptions), which stay the same for the whole run.
  bool attached = false;

  // Bytes of a headerless log read while looking for a header; they are the
  // log's first data and are played back before the stream's own bytes.
  uint8_t pending[INPLOG_HEADER_SIZE] = {};
  // Bytes from pending_position up to pending_length are still to be played; pending_context tells
  // which stream they came from, so they are not put in front of another log.
  size_t pending_length = 0;
  size_t pending_position = 0;
  void* pending_context = nullptr;
};
InputLogState state;

size_t buffer_read(void* context, uint8_t* data, size_t length) {
  auto* b = static_cast<InputLogBuffer*>(context);
  if (b->position >= b->bytes.size()) return 0;
  size_t n = std::min(length, b->bytes.size() - b->position);
  std::memcpy(data, b->bytes.data() + b->position, n);
  b->position += n;
  return n;
}

// Appends at the end wherever position stood and leaves position there; to read back what was
// written, the caller has to set it to 0.
size_t buffer_write(void* context, const uint8_t* data, size_t length) {
  auto* b = static_cast<InputLogBuffer*>(context);
  b->bytes.insert(b->bytes.end(), data, data + length);
  b->position = b->bytes.size();
  return length;
}

// Serves the kept bytes first and fills the rest from the stream, so one word may take a byte from
// each. A short count means the log has ended.
size_t playback_read(uint8_t* data, size_t length) {
  size_t n = 0;
  while (n < length && state.pending_position < state.pending_length)
    data[n++] = state.pending[state.pending_position++];
  if (n < length && state.playback.read) n += state.playback.read(state.playback.context, data + n, length - n);
  return n;
}

// Two bytes, high first; false when the log ended.
bool playback_word(uint16_t* value) {
  uint8_t b[2];
  if (playback_read(b, 2) != 2) return false;
  *value = uint16_t(b[0] << 8 | b[1]);
  return true;
}

// The first write that fails (a full disk, a size limit) ends the recording
// there, so that the log stays a whole sequence of words up to that point.
void record_word(uint16_t value) {
  if (state.record_failed) return;
  uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value & 0xff)};
  // Cleared first so that an old error is not reported; a short write that sets no errno is
  // reported as EIO.
  errno = 0;
  if (!state.record.write || state.record.write(state.record.context, b, 2) == 2) return;
  state.record_failed = true;
  output_write_failed("the input log (the recording stops here)", errno != 0 ? errno : EIO);
}

// Turns a negative result into 0 bytes, which the callers treat as the end of the log.
size_t game_file_read(void* context, uint8_t* data, size_t length) {
  int n = osd_file_read(static_cast<GameFile*>(context), data, int(length));
  return n > 0 ? size_t(n) : 0;
}

size_t game_file_write(void* context, const uint8_t* data, size_t length) {
  int n = osd_file_write(static_cast<GameFile*>(context), data, int(length));
  return n > 0 ? size_t(n) : 0;
}

void select_logs();

}  // namespace

InputLogStream inplog_game_file_stream(GameFile* file) { return {file, game_file_read, game_file_write}; }

InputLogStream inplog_buffer_stream(InputLogBuffer& buffer) { return {&buffer, buffer_read, buffer_write}; }

int inplog_read_header(const InputLogStream& stream, char name_out[INPLOG_HEADER_SIZE + 1]) {
  uint8_t header[INPLOG_HEADER_SIZE];
  size_t n = stream.read ? stream.read(stream.context, header, sizeof header) : 0;
  std::memset(name_out, 0, INPLOG_HEADER_SIZE + 1);
  // A header needs all 32 bytes. A 10-byte log starting with a letter therefore counts as
  // headerless, and its bytes are kept as five words of input.
  if (n > 0 && n == sizeof header && std::isalnum(header[0])) {
    std::memcpy(name_out, header, sizeof header);
    state.pending_length = state.pending_position = 0;
    state.pending_context = nullptr;
    return 1;
  }
  std::memcpy(state.pending, header, n);
  state.pending_length = n;
  state.pending_position = 0;
  state.pending_context = stream.context;
  return 0;
}

int inplog_write_header(const InputLogStream& stream, const char* short_name) {
  const size_t length = short_name ? std::strlen(short_name) : 0;
  // A name of exactly 32 characters fits and is stored without a terminator; the reader's extra
  // byte supplies it.
  if (length > INPLOG_HEADER_SIZE) return 1;  // a cut name would choose no game
  uint8_t header[INPLOG_HEADER_SIZE] = {};
  if (short_name) std::memcpy(header, short_name, length);
  if (!stream.write || stream.write(stream.context, header, sizeof header) != sizeof header) return 1;
  return 0;
}

int inplog_choose_game(const InputLogStream& stream, InputLogGameDefiner define_game, const char** why_out) {
  char name[INPLOG_HEADER_SIZE + 1];
  *why_out = nullptr;
  if (inplog_read_header(stream, name) == 0) {
    // Nothing kept means that nothing could be read. Otherwise the reason stays null, and the kept
    // bytes are ready for playback.
    if (state.pending_length == 0) *why_out = "it is empty";
    return -1;
  }
  for (int i = 0; drivers[i]; ++i)
    if (std::strcmp(drivers[i]->name, name) == 0) return i;
  if (define_game) {
    const int index = define_game(name, why_out);
    if (index >= 0) return index;
    // Keeps the definer's own reason; the general one below is for a definer that gave none, or
    // for no definer at all.
    if (*why_out) return -1;
  }
  *why_out = "it names a game that is not supported";
  return -1;
}

void inplog_attach(const InputLogStream* playback_stream, const InputLogStream* record_stream) {
  state.attached = true;
  state.playing = playback_stream != nullptr;
  state.recording = record_stream != nullptr;
  state.playback = state.playing ? *playback_stream : InputLogStream{};
  state.record = state.recording ? *record_stream : InputLogStream{};
  state.record_failed = false;
  // Bytes kept from another stream are dropped, since they would shift each later word of this
  // log.
  if (!state.playing || state.playback.context != state.pending_context)
    state.pending_length = state.pending_position = 0;
}

// Also forgets kept header bytes and a recording failure, and hands the choice of logs back to the
// run options.
void inplog_detach() { state = InputLogState{}; }

int inplog_record_failed() { return state.record_failed ? 1 : 0; }

int inplog_active() {
  select_logs();
  return state.playing || state.recording;
}

int inplog_recording() {
  select_logs();
  return state.recording && !state.playing;
}

namespace {
// Follows the run's logs unless streams were attached.
void select_logs() {
  if (state.attached) return;
  GameFile* p = options.playback_file;
  GameFile* r = options.record_file;
  // This runs on each hook call, so a stream is rebuilt when its file changes; the kept bytes of
  // the current file survive.
  if (p != state.playback.context || !p) {
    state.playback = p ? inplog_game_file_stream(p) : InputLogStream{};
    if (!p || p != state.pending_context) state.pending_length = state.pending_position = 0;
  }
  if (r != state.record.context || !r) {
    // Clears the failure for a different file; doing so on each call would resume a recording that
    // had already lost words.
    if (r != state.record.context) state.record_failed = false;
    state.record = r ? inplog_game_file_stream(r) : InputLogStream{};
  }
  state.playing = p != nullptr;
  state.recording = r != nullptr;
}
}  // namespace

// Reads or writes the 16 ports in index order, which fixes the word order of the log. When words
// run out partway through, the remaining ports keep their live values.
void inplog_after_frame(uint16_t values[16]) {
  select_logs();
  if (state.playing) {
    for (int port = 0; port < 16; ++port) {
      uint16_t v;
      if (playback_word(&v)) values[port] = v;
    }
  } else if (state.recording) {
    for (int port = 0; port < 16; ++port) record_word(values[port]);
  }
}

// Analog words sit in the same stream between the frame words, without a tag, so playback must
// make these calls in the order the recording did.
void inplog_after_analog(uint16_t* value) {
  select_logs();
  if (state.playing) {
    uint16_t v;
    if (playback_word(&v)) *value = v;
  } else if (state.recording) {
    record_word(*value);
  }
}
