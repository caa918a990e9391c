// Machine lifecycle: runs one game from start to end (play_game) and holds
// the per-frame step. Start functions return 0 on success, 1 on failure.
#pragma once

#include <cstdio>

#include "driver.h"
#include "log.h"


int play_game(int game_index);
int machine_prepare();
int machine_open_display();
int machine_start_and_run();
// 1 when the user asked to leave the game (the frame is then not presented).
int machine_update_frame();
int hiscore_files_allowed();
void machine_teardown();
// The host's devices (audio output, input devices) opened and closed around the run.
int machine_host_start();
void machine_host_stop();

// Requests of the user interface and the display, consumed by the next frame.
void machine_request_screen_clear();
void machine_request_full_refresh();
// The requests still pending (1) or not (0), and their withdrawal: the pause
// loop draws by itself and a closing menu asks for a redraw of its own.
int machine_screen_clear_pending();
void machine_screen_clear_withdraw();
int machine_full_refresh_pending();
void machine_full_refresh_withdraw();
