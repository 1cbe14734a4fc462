// The fire pass: flames and smoke of the fires near the player, emitted per elapsed simulation tick so
// that their density does not follow the frame rate. Each tick visits one fire in 16 for flames and one in
// 64 for smoke.
#pragma once

void fireDrawAll();
// Back to the first drawn frame: no emission step taken yet.
void fireDrawReset();
