// The entity pass: item drops, grenades, thrown items and hooks, each drawn through its entity's mesh at
// 0.4 of its size, with a shadow; only those within 256 blocks of the player and in view.
#pragma once

void entityDrawAll();
