// Command-line front end: help, game lists, audits and ROM identification,
// handled before any game is chosen. Returns the exit code, or 1234 when a
// game is to be run. Turns a leading "/" of every argument into "-".
#pragma once

constexpr int FRONTEND_RUN_GAME = 1234;

int frontend_dispatch(int argc, char** argv);
// 0 when the 8-character wildcard pattern matches the name.
int wildcard_compare(const char* pattern, const char* name);
