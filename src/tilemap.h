// Tile maps: the layered, scrollable maps of tiles that video code draws
// through. The Neo-Geo draws its own layers, so only the system's start and
// release calls of the machine lifecycle exist so far.
#pragma once

void tilemap_system_init();
void tilemap_free_all();
