// The sound card's OPL2 chip as the YM3812 card path sees it: a sink that
// takes register selects and data writes in order, and says whether a data
// write reached it since the run opened it (the tests ask; closing the run
// silences the card whether it was used or not).
//
// This host has no OPL2 card, so the default sink is a virtual card: a
// YM3812 model at the card's own 3579545 Hz, rendered into its own stream
// "OPL card". With sound off (sample rate 0) it takes no writes at all. A
// null sink (writes go nowhere) and any sink of a test can be installed.
#pragma once

struct OplSink {
  int (*open)();   // start of a run: 0, or non-zero when the card cannot play
  void (*close)();  // end of a run
  void (*select_register)(int reg);
  void (*write_data)(int value);
  int (*was_used)();  // a data write reached the card since open
};

extern const OplSink opl_null_sink;
extern const OplSink opl_virtual_card;

// The sink the card path writes to; null restores the virtual card.
void opl_sink_install(const OplSink* sink);
const OplSink& opl_sink();

constexpr int OPL_CARD_CLOCK = 3579545;
