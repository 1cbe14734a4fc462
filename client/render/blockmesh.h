// The cube mesh of every block type: what a held block, a dropped block and a block preview show.
#pragma once

#include <span>

#include "client/render/blocktiles.h"

struct mesh;

// For every named row builds a unit cube centred on the origin with the block sheet texture (tBlocks) and
// stores it at the row's index of `meshes` (nullptr for unnamed rows). meshes must be as long as rows.
void blockTypeGenMeshes(std::span<const blockTiles> rows, std::span<mesh *> meshes);
