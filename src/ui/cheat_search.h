// Memory search: for every byte of the chosen areas of one processor a
// candidate mark, the value at the start and the value at the last check;
// each continue drops the bytes that fail the rule of the search kind, and
// the last continue can be undone once.
#pragma once

#include <cstdint>

constexpr int SEARCH_AREA_MAX = 64;

enum SearchKind : int {
  SEARCH_NONE = 0,
  SEARCH_LIVES = 1,   // a value (or one less)
  SEARCH_TIMERS = 2,  // changed by an amount
  SEARCH_ENERGY = 3,  // less / equal / greater than the last check
  SEARCH_STATUS = 4,  // bits same / opposite from the start
  SEARCH_SLOW = 5,    // same / different from the start
};

struct SearchArea {
  int start, end;
  int region;
  uint8_t* buffer;  // null ends a table
};

struct SearchState {
  int cpu;            // the processor searched
  int speed;          // 0 slow, 1 normal, 2 fastest, 3 manual
  int kind, saved_kind;
  int parameter;
  int rule_choice;    // the last choice of the energy, status or slow menu
  int start_choice;   // the last choice of the start menu
  int compare_with_start;
  int matches, previous_matches;
  int restore_state;  // 0 none, 1 nothing saved, 2 restored, 3 can restore
  int allocated_cpu;  // -1 none
  int reallocation_needed;
  int out_of_memory;
  // The memory-area list of the search processor (its write map in order)
  // for the manual speed.
  int areas_configured;  // at least one area is enabled
  int area_count;
  int area_enabled[SEARCH_AREA_MAX];
  char area_text[SEARCH_AREA_MAX][24];
  int area_code[SEARCH_AREA_MAX];  // the entry's memory code; SEARCH_AREA_HANDLER for a function
};

constexpr int SEARCH_AREA_HANDLER = 1;

// What an area of the list is ("RAM", "BANK1", "user-defined", ...).
const char* search_area_kind(int code);

SearchState& search_state();

void search_reset();
void search_release();
void search_areas_build();
// 0, or 1 when memory ran out (missing bytes in *missing when given).
int search_buffers_allocate(long* missing = nullptr);

// The first step with a value (with_value 0: every byte is a candidate);
// returns the match count.
int search_begin(int kind, int with_value, int value);
// A continue with parameter P (value, amount or menu choice); the match count.
int search_step(int parameter);
// 3 when the last values were restored, else the restore state found.
int search_undo();

// The n-th match (in area and address order): its address and start value.
bool search_match(int n, int& address, int& start_value);

// The screens: the "Start A New Cheat Search" dialogue and first step; the
// continue (view_only 1: the last results only) with its results browser;
// the undo with its report.
void search_start();
void search_continue(int from_menu, int view_only);
void search_restore();
// The speed menu and the list of areas the manual speed scans.
void search_speed_menu();
void search_areas_menu();
