// The user interface's entry points as far as the core needs them today:
// the notices pass, the frame step never asks to quit, and messages are kept
// for the on-screen display.
#include "ui/ui.h"

#include <cstdio>

#include "driver.h"

int cheat_was_used = 0;

namespace {
char popup_text[80];
int popup_countdown;
}

GraphicsSet* ui_glyphs_create() { return nullptr; }
int ui_disclaimer_screen() { return 0; }
void ui_credits_screen() {}
int ui_warnings_screen() { return 0; }
void ui_adjuster_list_build() {}
int ui_frame_update() {
  if (popup_countdown > 0) --popup_countdown;
  return 0;
}
void cheat_start() { cheat_was_used = 0; }
void cheat_stop() {}
void ui_draw_string(const char*, int, int) {}
void ui_set_view_rect(int, int, int, int) {}

void ui_popup_message(const char* text) {
  std::snprintf(popup_text, sizeof popup_text, "%s", text);
  int rate = (Machine && Machine->machine) ? Machine->machine->frame_rate : 60;
  popup_countdown = rate * 2;
}
