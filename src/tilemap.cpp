#include "tilemap.h"

// No machine of this build creates a tile map: nothing to set up or free.
void tilemap_system_init() {}
void tilemap_free_all() {}
