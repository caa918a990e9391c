// What a shell command writes to its standard output (the display tests ask
// xdotool about windows with it).
#pragma once

#include <string>

std::string command_output(const std::string& command);
