// Signals, and the window's close button: how the program ends when asked
// from outside. main's start-up installs the handlers before the window
// library starts (signals_install, signals_hold).
//  - While a game runs (from signals_orderly_end_begin on, which the game's
//    display calls as it opens), SIGINT, SIGTERM and SIGHUP only ask for an
//    orderly end: the frame step, the screens and the waits see the request
//    and the run ends as the user's quit would, with the settings, high
//    scores and input log written and closed; main then ends by that signal
//    (signals_end_program). A second such signal ends the program at once,
//    unless it comes within 0.2 s of the first: a signal sent to the program
//    and to its process group (as timeout(1) does) arrives twice.
//  - The window's close button asks for the same orderly end at any time;
//    the program then ends normally, with the run's exit code.
//  - Otherwise (front-end commands, start-up, the waits before a game's
//    window opens), and for the abort, floating-point, illegal-instruction,
//    segmentation and quit signals, the program ends at once: a file being
//    replaced, and an input log whose recording has not started, lose only
//    their temporary copies, the terminal is cleared and the signal is
//    raised again with its default action.
//  - SIGXFSZ (a file-size limit) is ignored: the write fails instead, and is
//    reported like one on a full disk.
// The handler itself only records, unlinks and writes; everything else is
// done by the program's own thread.
#pragma once

// What signals_end_requested gives when the window's close button alone
// asked for the end (no signal has this number).
constexpr int END_REQUEST_WINDOW_CLOSE = -1;

// Installs the program's handlers (afresh: no request is remembered) and
// lets held signals through to them.
void signals_install();
// Holds the ending signals back until the next signals_install. The window
// library's start installs emergency handlers of its own that are not safe
// to run in the middle of that start: main holds the signals around it and
// installs its own again after it, so that a signal that came meanwhile is
// taken by the program's handler.
void signals_hold();
// From now on SIGINT, SIGTERM and SIGHUP ask for an orderly end.
void signals_orderly_end_begin();
// The window's close button was pressed: asks for an orderly end. Safe on
// any thread (the window library calls it from its own).
void signals_window_close_request();
// The signal that asked for an orderly end; END_REQUEST_WINDOW_CLOSE when
// only the window's close button did; 0 while nothing did.
int signals_end_requested();
// 1 once a signal or the close button asked the run to end. The first call
// that sees SIGINT while a machine runs writes every processor's state to
// standard error.
int signals_run_end_seen();
// A file the program removes when a signal ends it at once (an input log
// being recorded before its recording starts); null forgets it. The path is
// copied; one longer than the handler's buffer is not kept.
void signals_remove_on_abrupt_end(const char* path);
// Ends the program by the signal that asked for an orderly end (with its
// default action), so that whoever started it learns how it ended; returns
// when none did (also after the close button's request).
void signals_end_program();
