#include "host/present.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/colors.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/input.h"
#include "host/platform.h"
#include "host/profiler.h"
#include "machine/lifecycle.h"
#include "ui/ui.h"

const uint8_t frameskip_pattern_table[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1},
    {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1}, {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

const uint8_t frameskip_wait_table[12][12] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {2, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1, 0}, {2, 1, 1, 0, 2, 1, 1, 0, 2, 1, 1, 0},
    {2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0}, {2, 0, 2, 1, 0, 2, 0, 2, 1, 0, 2, 0},
    {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}, {2, 0, 2, 0, 0, 3, 0, 2, 0, 0, 3, 0},
    {3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0}, {4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0},
    {6, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

PresentState present_state;

PresentServices present_services = {
    sound_output_update,
    osd_key_down_once,
    osd_key_down,
    nullptr,
};

namespace {

// With "vsync" a frame waits for at most this many retraces, so a display
// whose retrace wait returns at once (or a clock that stands still) cannot
// hang the loop.
constexpr int VSYNC_WAIT_LIMIT = 32;

int level_clamped(int level) { return std::clamp(level, 0, 11); }

void throttle(PresentState& p, int frame_rate, int written, int w, bool unchanged, uint64_t& now) {
  const DisplayOptions& o = display_options;
  const GameLibrary* lib = display_library();
  if (o.vsync) {
    const uint64_t limit = static_cast<uint64_t>(frame_rate) * 11 / 10;
    for (int n = 0; n < VSYNC_WAIT_LIMIT; n++) {
      lib->wait_retrace();
      now = host_clock_ticks();
      const uint64_t elapsed = now - p.last_vsync_time;
      if (elapsed != 0 && HOST_CLOCKS_PER_SEC / elapsed <= limit) break;
    }
    p.last_vsync_time = now;
    return;
  }
  if (o.waitvsync) lib->wait_retrace();
  now = host_clock_ticks();
  if (written) return;
  uint64_t target = p.last_frame_time + HOST_CLOCKS_PER_SEC * w / frame_rate;
  const uint64_t earliest = p.frame_history[p.frameskip_position] + 14318160 / frame_rate;
  target = std::min(target, earliest);
  if (unchanged) {
    // The frame shows nothing new, so a late wake-up costs nothing: a sleep
    // alone, without reading the clock for the last stretch.
    host_sleep_until(target);
    now = host_clock_ticks();
    if (now >= target) return;
  }
  now = host_wait_until(target);
}

void speed_text_draw(const PresentState& p, int frame_rate) {
  char text[64];
  std::snprintf(text, sizeof text, "fskp%2d %3d%%(%3d/%d fps)", p.frameskip, p.speed,
                ((12 - p.frameskip) * frame_rate * p.speed + 600) / 1200, frame_rate);
  const int glyph = Machine->ui_glyph_width;
  ui_draw_string(text, Machine->ui_view_width - static_cast<int>(std::strlen(text)) * glyph, 0);
  if (display_state.vector_screen) {
    std::snprintf(text, sizeof text, " %d vector updates", p.vector_updates_shown);
    ui_draw_string(text, Machine->ui_view_width - static_cast<int>(std::strlen(text)) * glyph,
                   Machine->ui_glyph_height);
  }
}

void frameskip_adjust(PresentState& p, int frame_rate) {
  const int refresh = display_state.refresh_rate > 0 ? display_state.refresh_rate : frame_rate;
  const int percent = p.speed * frame_rate / refresh;
  if (percent <= 59) {
    p.frameskip = std::min(p.frameskip + 3, 11);
    p.fast_count = 0;
  } else if (percent <= 79) {
    p.frameskip = std::min(p.frameskip + 2, 11);
    p.fast_count = 0;
  } else if (percent <= 98) {
    if (p.frameskip <= 7) p.frameskip++;
    p.fast_count = 0;
  } else if (percent >= 100) {
    if (++p.fast_count > 2) {
      p.fast_count = 0;
      if (p.frameskip > 0) p.frameskip--;
    }
  }
}

void panning(int cell_blitting) {
  DisplayState& d = display_state;
  const PresentServices& s = present_services;
  const bool pgdn = s.key_down(PRESENT_KEY_PGDN), pgup = s.key_down(PRESENT_KEY_PGUP);
  if (!pgdn && !pgup) return;
  d.picture_touched = true;
  if (s.key_down(PRESENT_KEY_LSHIFT)) {
    if (pgup && d.skipcolumns < d.skipcolumns_highest) d.skipcolumns++;
    if (pgdn && d.skipcolumns > d.skipcolumns_lowest) d.skipcolumns--;
  } else {
    if (pgdn && d.skiplines < d.skiplines_highest) d.skiplines++;
    if (pgup && d.skiplines > d.skiplines_lowest) d.skiplines--;
  }
  if (cell_blitting) std::fill(d.cells_marked_now.begin(), d.cells_marked_now.end(), 1);
  ui_set_view_rect(d.skipcolumns, d.skiplines, d.skipcolumns + d.gfx_display_columns - 1,
                   d.skiplines + d.gfx_display_lines - 1);
}

}  // namespace

// While a screen holds the frame skip, the throttle stays as it is.
void osd_frameskip_hold(int hold) {
  PresentState& p = present_state;
  if (hold) {
    if (p.hold_depth++ == 0) {
      p.held_frameskip = p.frameskip;
      p.held_frameskip_auto = p.frameskip_auto;
    }
    p.frameskip = p.frameskip_auto = 0;
  } else if (p.hold_depth > 0 && --p.hold_depth == 0) {
    p.frameskip = p.held_frameskip;
    p.frameskip_auto = p.held_frameskip_auto;
  }
}

int osd_frame_is_skipped() {
  PresentState& p = present_state;
  p.game_frame_ran = true;
  // The machine's drawing marks no cells where it copies whole bitmaps.
  display_state.picture_touched = true;
  return frameskip_pattern_table[level_clamped(p.frameskip)][p.frameskip_position % 12];
}

namespace {

// 1. Audio; a frame arriving more than two periods late lets the audio
// output write without waiting. Returns what the audio output returned.
int present_audio(PresentState& p, const PresentServices& s, int frame_rate) {
  if (!p.speed_limit) return s.sound_output_update();
  const uint64_t now = host_clock_ticks();
  if (now - p.last_present_time > static_cast<uint64_t>(2386360 / frame_rate)) p.speed_limit = 0;
  p.last_present_time = now;
  const int written = s.sound_output_update();
  p.speed_limit = 1;
  return written;
}

// 3. Speed text and profiler toggles; true when a text went away and the
// picture needs a full refresh.
bool present_toggles(PresentState& p, const PresentServices& s) {
  bool refresh = false;
  if (p.speed_text_countdown > 0) {
    if (--p.speed_text_countdown == 0 && !p.speed_text_shown) refresh = true;
  }
  if (s.key_down_once(PRESENT_KEY_SPEED_TEXT)) {
    if (p.speed_text_countdown > 0) {
      p.speed_text_countdown = 0;
      refresh = true;
    } else {
      p.speed_text_shown = !p.speed_text_shown;
      if (!p.speed_text_shown) refresh = true;
    }
  }
  if (display_options.profiler && s.key_down_once(PRESENT_KEY_PROFILER)) {
    p.profiler_shown = !p.profiler_shown;
    if (!p.profiler_shown) refresh = true;
  }
  return refresh;
}

// 4. Throttle; returns the time the frame counts at.
uint64_t present_throttle(PresentState& p, int frame_rate, int written, int periods, bool unchanged) {
  if (!p.speed_limit) return host_clock_ticks();
  uint64_t now;
  osd_timing_switch(PROFILER_IDLE);
  throttle(p, frame_rate, written, periods, unchanged, now);
  osd_timing_switch(PROFILER_END);
  return now;
}

// 5-8. Counting and speed.
void present_measure(PresentState& p, const PresentServices& s, int frame_rate, int periods,
                     uint64_t now) {
  if (++p.frames_counted == 20)
    p.average_first_time = now;
  else
    p.average_last_time = now;
  // Before the pattern was passed once there is nothing to measure
  // against (a speed of 0 would raise the automatic skip at once).
  if (p.frameskip_position == 0 && p.frame_history[0] != 0 && now != p.frame_history[0]) {
    const uint64_t dt = static_cast<uint64_t>(frame_rate) * (now - p.frame_history[0]) / 1200;
    if (dt != 0) p.speed = static_cast<int>((HOST_CLOCKS_PER_SEC + dt / 2) / dt);
  }
  p.last_frame_time = now;
  for (int i = 0; i < periods; i++) p.frame_history[(p.frameskip_position - i + 12) % 12] = now;
  p.period_count += periods;
  if (p.period_count >= frame_rate) {
    p.period_count = 0;
    if (s.vector_updates) {
      p.vector_updates_shown = *s.vector_updates;
      *s.vector_updates = 0;
    }
  }
}

bool texts_shown(const PresentState& p, bool texts) {
  return texts && (p.speed_text_shown || p.speed_text_countdown || p.profiler_shown);
}

bool palette_write_pending(const DisplayState& d) {
  return d.screen_bitmap && d.screen_bitmap->depth == 8 && d.palette_needs_write;
}

// The frame is the one shown last: the UI is on it as it was on that one,
// and nothing has drawn, wiped, panned or changed a colour since (a screen
// waiting for a key). The blit and the window would copy and compare it
// for nothing.
bool frame_unchanged(const PresentState& p, const DisplayState& d, bool refresh, bool texts) {
  return d.ui_drawn && d.last_blit_ui && !d.picture_touched && !refresh && !texts_shown(p, texts) &&
         !palette_write_pending(d);
}

// 9-11. On-screen texts, palette, blit and show.
void present_show(PresentState& p, DisplayState& d, int frame_rate, bool refresh, bool texts, bool unchanged) {
  if (texts && (p.speed_text_shown || p.speed_text_countdown)) speed_text_draw(p, frame_rate);
  if (texts && p.profiler_shown) profiler_display();

  if (palette_write_pending(d)) colors_palette_flush();

  if (!unchanged) {
    osd_timing_switch(PROFILER_BLIT);
    d.picture_touched = false;
    d.last_blit_ui = d.ui_drawn != 0;
    d.update_screen();
    if (d.display_ready) display_library()->present(d.frame_buffer);
    osd_timing_switch(PROFILER_END);
  }
  d.ui_drawn = 0;
  if (refresh) osd_bitmap_wipe(d.screen_bitmap);
  if (d.cell_blitting) {
    if (!d.vector_screen) std::swap(d.cells_marked_now, d.cells_marked_before);
    std::fill(d.cells_marked_now.begin(), d.cells_marked_now.end(), 0);
  }
  if (refresh) osd_bitmap_wipe(d.screen_bitmap);
}

// 13-15. Keys and the pattern position.
void present_keys(PresentState& p, const PresentServices& s, int frame_rate) {
  if (s.key_down_once(PRESENT_KEY_FRAMESKIP)) {
    p.frameskip = (p.frameskip + 1) % 12;
    if (!p.speed_text_shown) p.speed_text_countdown = 2 * frame_rate;
    p.frames_counted = 0;
  }
  if (s.key_down_once(PRESENT_KEY_THROTTLE)) {
    p.frames_counted = 0;
    p.speed_limit = !p.speed_limit;
  }
  p.frameskip_position = (p.frameskip_position + 1) % 12;
}

}  // namespace

int osd_frame_present() {
  PresentState& p = present_state;
  DisplayState& d = display_state;
  const PresentServices& s = present_services;
  const int frame_rate =
      Machine->machine && Machine->machine->frame_rate > 0 ? Machine->machine->frame_rate : 60;
  p.frameskip = level_clamped(p.frameskip);
  p.frameskip_position %= 12;

  const int written = present_audio(p, s, frame_rate);
  // While a screen holds the presentation its keys are the screen's, and
  // so is the picture: no speed or profiler text over it.
  const bool keys_ours = p.hold_depth == 0;
  // 2. Only the frames of the pattern that are drawn are shown.
  if (!frameskip_pattern_table[p.frameskip][p.frameskip_position]) {
    const bool refresh = keys_ours && present_toggles(p, s);
    const bool unchanged = frame_unchanged(p, d, refresh, keys_ours);
    const int periods = frameskip_wait_table[p.frameskip][p.frameskip_position];
    const uint64_t now = present_throttle(p, frame_rate, written, periods, unchanged);
    present_measure(p, s, frame_rate, periods, now);
    present_show(p, d, frame_rate, refresh, keys_ours, unchanged);
    // Only a measured speed (none before the first pass) moves the level.
    if (p.speed_limit && p.frameskip_auto && p.frameskip_position == 0 && p.speed > 0)
      frameskip_adjust(p, frame_rate);
  }
  // 12. Panning.
  if (keys_ours) panning(d.cell_blitting);
  if (keys_ours)
    present_keys(p, s, frame_rate);
  else
    p.frameskip_position = (p.frameskip_position + 1) % 12;
  input_keys_round();
  return 0;
}
