// Program entry; the start-up sequence lives in host/startup.cpp.
#include "host/startup.h"

int main(int argc, char** argv) { return velt_main(argc, argv); }
