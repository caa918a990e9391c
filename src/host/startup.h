// Program start and game selection: the body of main.
#pragma once

int velt_main(int argc, char** argv);
