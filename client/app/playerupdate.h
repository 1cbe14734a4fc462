// The per-frame application of the held input to the own player: control flags, goal velocity and view
// rotation from keyboard, touch sticks and controller, then the player's state sent to the server.
#pragma once

// Called by the frame loop while the player is spawned and its chungus is loaded (or it is outside the
// world). Does nothing without a player.
void playerUpdate();
