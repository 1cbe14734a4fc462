// The vegetation pass's pieces, for their tests: the trees and roots it plants.
#pragma once
#include "server/world/wgveg.h"

// Chungus-local positions; writes outside 0..255 are skipped and reads there give air.
void wgTree(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves);
void wgBigTree(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves);
void wgBigSpruce(chungus *c, int x, int y, int z);
void wgBigAcacia(chungus *c, int x, int y, int z);
void wgRoots(chungus *c, int x, int y, int z);
