// Signals: how the program ends on one. main's start-up installs the handler
// once (signals_install).
//  - While a game runs (from signals_orderly_end_begin on), SIGINT and
//    SIGTERM only ask for an orderly end: the frame step, the screens and the
//    waits see the request and the run ends as the user's quit would, with
//    the settings, high scores and input log written and closed; main then
//    ends by that signal (signals_end_program). A second such signal ends the
//    program at once, unless it comes within 0.2 s of the first: a signal
//    sent to the program and to its process group (as timeout(1) does)
//    arrives twice.
//  - Otherwise (front-end commands, start-up), and for the abort,
//    floating-point, illegal-instruction, segmentation and quit signals, the
//    program ends at once: a file being replaced loses only its temporary
//    copy, the terminal is cleared and the signal is raised again with its
//    default action.
//  - SIGXFSZ (a file-size limit) is ignored: the write fails instead, and is
//    reported like one on a full disk.
// The handler itself only records, unlinks and writes; everything else is
// done by the program's own thread.
#pragma once

void signals_install();
// From now on SIGINT and SIGTERM ask for an orderly end.
void signals_orderly_end_begin();
// The signal that asked for an orderly end, or 0.
int signals_end_requested();
// 1 once a signal asked the run to end. The first call that sees SIGINT
// while a machine runs writes every processor's state to standard error.
int signals_run_end_seen();
// Ends the program by the signal that asked for an orderly end (with its
// default action), so that whoever started it learns how it ended; returns
// when none did.
void signals_end_program();
